#pragma once

#include <typeindex>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerRegistry.h"

namespace Tarn::Studio::IntegrationUI {

/// The file formats of the writers and readers: the project file and GeoJSON (RFC 7946).
inline constexpr int kProjectFileFormat = 0;
inline constexpr int kGeoJSONFormat = 7946;
/// The one version every built-in kind is written and read at.
inline constexpr int kFileFormatVersion = 1;

/**
 * The writer of `Kind` into the JSON flavour `Json` (always nlohmann::ordered_json, so keys
 * keep the order they are written in) at a version and format.
 *
 * `serialize` refuses a null object or value, runs the kind's own step and reports success;
 * the kind's step (its WriteJson overload, or its WriteRecord overload for the kinds written
 * straight into a saved file's text; see SerializerImpl.h) runs its base kind's writer first in
 * the project file, then adds its own keys. Code that knows the kind uses an
 * instance directly (`Serializer<Stage, ...>{}.Write(stage, value)`); code that meets an
 * object of a run-time kind asks `lookup` with the object's `typeInfo`.
 *
 * The class is instantiated only in the project-file library (each instance is declared there
 * with TARN_DECLARE_SERIALIZER), so including this header costs no JSON parsing code.
 */
template <class Kind, class Json, int Version, int Format> class Serializer final
    : public SerializerBase {
public:
    using KindType = Kind;

    bool serialize(void* object, void* value, void* options) const override;
    bool serializeRecord(void* object, ::Tarn::Studio::IntegrationUI::Json::RecordWriter& out,
                         void* options) const override;
    SerializerBase* lookup(std::type_index kind, int version, int format) const override;
    SerializerBase* lookupVersion(int version, int format) const override;

    /// `serialize` with the object and value typed.
    bool Write(Kind& object, Json& value, void* options = nullptr) const {
        return serialize(&object, &value, options);
    }

    /// The registry key of this writer.
    static SerializerKey Key();

private:
    void write(Kind& object, Json& value, void* options) const;
};

/// The project-file writer of a kind.
template <class Kind> using ProjectFileWriter =
        Serializer<Kind, nlohmann::ordered_json, 1, kProjectFileFormat>;
/// The GeoJSON writer of a kind.
template <class Kind> using GeoJSONWriter =
        Serializer<Kind, nlohmann::ordered_json, 1, kGeoJSONFormat>;

} // namespace Tarn::Studio::IntegrationUI

/// Declares that the library provides the writer of a kind in a format (in the writer's header).
#define TARN_DECLARE_SERIALIZER(Kind, Format)                                                      \
    extern template class ::Tarn::Studio::IntegrationUI::Serializer<                               \
            Kind, ::nlohmann::ordered_json, 1, Format>;
