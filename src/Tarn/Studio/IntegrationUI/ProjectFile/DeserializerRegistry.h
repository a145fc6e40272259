#pragma once

#include <cstddef>
#include <cstdint>
#include <typeindex>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class DeserializerBase;

/// The key of a reader: kind, JSON flavour, reading-context type, version and format.
struct DeserializerKey {
    std::type_index kind;
    std::type_index flavour;
    std::type_index provider;
    std::int32_t version;
    std::int32_t format;

    friend bool operator==(const DeserializerKey&, const DeserializerKey&) = default;
};

struct DeserializerKeyHash {
    std::size_t operator()(const DeserializerKey& key) const noexcept;
};

/// The process-wide map from DeserializerKey to reader; the same rules as SerializerRegistry.
class DeserializerRegistry {
public:
    static DeserializerRegistry& Instance();

    DeserializerRegistry(const DeserializerRegistry&) = delete;
    DeserializerRegistry& operator=(const DeserializerRegistry&) = delete;

    /// Enters the reader unless the key has one; answers the reader that the key now names.
    DeserializerBase* Register(const DeserializerKey& key, DeserializerBase* deserializer);
    DeserializerBase* Find(const DeserializerKey& key) const;
    bool Contains(const DeserializerKey& key) const { return Find(key) != nullptr; }
    std::size_t Size() const { return mEntries.size(); }

    template <class Reader>
    DeserializerBase* RegisterNew() {
        const DeserializerKey key = Reader::Key();
        if (DeserializerBase* existing = Find(key)) {
            return existing;
        }
        return Register(key, new Reader());   // lives until the process ends
    }

private:
    DeserializerRegistry();

    tsl::robin_map<DeserializerKey, DeserializerBase*, DeserializerKeyHash> mEntries;
};

/// The reader of the kind with the project file's flavour and the Provider; null when none.
DeserializerBase* FindProjectFileDeserializer(std::type_index kind, int version, int format);

/// The registered Project reader (nlohmann::json, Provider) of the version and format, or null.
DeserializerBase* LookupProjectDeserializer(int version, int format);
/// The registered Stage reader (nlohmann::json, Provider) of the version and format, or null.
DeserializerBase* LookupStageDeserializer(int version, int format);

} // namespace Tarn::Studio::IntegrationUI
