#pragma once

#include <cstddef>
#include <cstdint>
#include <typeindex>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class SerializerBase;

/// The key of a writer: kind, JSON flavour, version and format, all compared exactly.
struct SerializerKey {
    std::type_index kind;
    std::type_index flavour;
    std::int32_t version;
    std::int32_t format;

    friend bool operator==(const SerializerKey&, const SerializerKey&) = default;
};

/// Folds one value into a key hash (the hash-combine step of Boost, in 64 bits).
inline std::uint64_t CombineKeyHash(std::uint64_t hash, std::uint64_t value) {
    return hash ^ (value + 0x9e3779b9u + (hash << 6) + (hash >> 2));
}

struct SerializerKeyHash {
    std::size_t operator()(const SerializerKey& key) const noexcept;
};

/**
 * The process-wide map from SerializerKey to writer. Created on first use, when the built-in
 * writers are registered in their fixed order; an expansion registers its own writers later.
 * The first registration of a key wins; there is no fallback to another version, format,
 * flavour or base kind. Filled before the first document is written and read without locks
 * afterwards (main thread).
 */
class SerializerRegistry {
public:
    static SerializerRegistry& Instance();

    SerializerRegistry(const SerializerRegistry&) = delete;
    SerializerRegistry& operator=(const SerializerRegistry&) = delete;

    /// Enters the writer unless the key has one; answers the writer that the key now names.
    SerializerBase* Register(const SerializerKey& key, SerializerBase* serializer);
    /// The writer of the key, or null.
    SerializerBase* Find(const SerializerKey& key) const;
    bool Contains(const SerializerKey& key) const { return Find(key) != nullptr; }
    std::size_t Size() const { return mEntries.size(); }

    /// Makes a writer of the class and registers it unless the key has one already.
    template <class Writer>
    SerializerBase* RegisterNew() {
        const SerializerKey key = Writer::Key();
        if (SerializerBase* existing = Find(key)) {
            return existing;
        }
        return Register(key, new Writer());   // lives until the process ends
    }

private:
    SerializerRegistry();

    tsl::robin_map<SerializerKey, SerializerBase*, SerializerKeyHash> mEntries;
};

/**
 * The project-file writer (format 0) of the kind for the document's factories; null when none.
 * Also the lookup that the factories' `serializer` use (see InitializeProjectFile).
 */
SerializerBase* FindProjectFileSerializer(std::type_index kind, int version, int format);

} // namespace Tarn::Studio::IntegrationUI
