#pragma once

#include <cstddef>
#include <cstdint>
#include <typeindex>

#include "Tarn/Studio/IntegrationUI/ProjectFile/KeyedInstanceRegistry.h"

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
class SerializerRegistry
    : public KeyedInstanceRegistry<SerializerKey, SerializerKeyHash, SerializerBase> {
public:
    static SerializerRegistry& Instance();

private:
    SerializerRegistry() = default;
};

/**
 * The writer of the kind with the JSON flavour of the project file (which GeoJSON shares) at the
 * version and format; null when none. The lookup behind the kind factories' `serializer`.
 */
SerializerBase* FindProjectFileSerializer(std::type_index kind, int version, int format);

} // namespace Tarn::Studio::IntegrationUI
