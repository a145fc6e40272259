#pragma once

#include <cstddef>
#include <cstdint>
#include <typeindex>

#include "Tarn/Studio/IntegrationUI/ProjectFile/KeyedInstanceRegistry.h"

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
class DeserializerRegistry
    : public KeyedInstanceRegistry<DeserializerKey, DeserializerKeyHash, DeserializerBase> {
public:
    static DeserializerRegistry& Instance();

private:
    DeserializerRegistry() = default;
};

/// The reader of the kind with the project file's flavour and the Provider; null when none.
/// The lookup behind the kind factories' `deserializer`.
DeserializerBase* FindProjectFileDeserializer(std::type_index kind, int version, int format);

/// The registered Project reader (nlohmann::json, Provider) of the version and format, or null.
DeserializerBase* LookupProjectDeserializer(int version, int format);
/// The registered Stage reader (nlohmann::json, Provider) of the version and format, or null.
DeserializerBase* LookupStageDeserializer(int version, int format);

} // namespace Tarn::Studio::IntegrationUI
