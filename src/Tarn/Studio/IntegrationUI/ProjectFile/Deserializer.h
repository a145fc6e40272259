#pragma once

#include <typeindex>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"

namespace simdjson::dom {
class element;
}

namespace Tarn::Studio::IntegrationUI {

class Provider;

/**
 * The reader of `Kind` from the JSON flavour `Json` (nlohmann::json for project files,
 * simdjson's DOM element for GeoJSON, which is read from large files) at a version and
 * format, for the reading-context type `Context` (always Provider).
 *
 * `deserialize` refuses a null object or value and runs the kind's own step (its ReadJson
 * overload, see SerializerImpl.h), which runs its base kind's reader first in the project file and then reads
 * the kind's keys: an optional key only when present, a required key or a value of the wrong
 * JSON type ends the read. The outermost `deserialize` of a read catches that fault, logs
 * "Deserializer<1>::deserialize() -> <message>", records it in the provider and answers false;
 * nested readers let it pass up, so a malformed file is never half read without a report.
 */
template <class Kind, class Json, int Version, int Format, class Context> class Deserializer final
    : public DeserializerBase {
public:
    using KindType = Kind;

    bool deserialize(void* object, const void* value, Provider* provider,
                     void* options) const override;
    DeserializerBase* lookup(std::type_index kind, int version, int format) const override;
    DeserializerBase* lookupVersion(int version, int format) const override;

    /// `deserialize` with the object and value typed.
    bool Read(Kind& object, const Json& value, Provider* provider, void* options = nullptr) const {
        return deserialize(&object, &value, provider, options);
    }

    /// The registry key of this reader.
    static DeserializerKey Key();

private:
    void read(Kind& object, const Json& value, Provider* provider, void* options) const;
};

/// The project-file reader of a kind.
template <class Kind> using ProjectFileReader =
        Deserializer<Kind, nlohmann::json, 1, kProjectFileFormat, Provider>;
/// The GeoJSON reader of a kind, over a parsed document of simdjson.
template <class Kind> using GeoJSONReader =
        Deserializer<Kind, simdjson::dom::element, 1, kGeoJSONFormat, Provider>;

} // namespace Tarn::Studio::IntegrationUI

/// Declares that the library provides the GeoJSON reader of a kind.
#define TARN_DECLARE_GEOJSON_DESERIALIZER(Kind)                                                    \
    extern template class ::Tarn::Studio::IntegrationUI::Deserializer<                             \
            Kind, ::simdjson::dom::element, 1, 7946, ::Tarn::Studio::IntegrationUI::Provider>;
/// Declares that the library provides the reader of a kind in a format.
#define TARN_DECLARE_DESERIALIZER(Kind, Format)                                                    \
    extern template class ::Tarn::Studio::IntegrationUI::Deserializer<                             \
            Kind, ::nlohmann::json, 1, Format, ::Tarn::Studio::IntegrationUI::Provider>;
