#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <math/vec3.h>
#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/FeatureDeserializer.h"

namespace Tarn::Coord {
class Transformer;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * The options of the GeoJSON layer reader: the conversion from the file's coordinate system
 * back to the project's (null: positions are project positions), and what the read took and
 * skipped, for the import's report.
 */
struct GeoJSONImportOptions {
    Coord::Transformer* transformer = nullptr; // not owned
    std::int32_t geometries = 0;
    std::int32_t pois = 0;
    std::int32_t skipped = 0;
    /// The document is the editor's own export: the properties it writes itself ("type",
    /// "order", "layer", "mid", "dp_code", "ncode") are its bookkeeping, not the feature's.
    bool editorDocument = false;
    /// The file was read and parsed as JSON.
    bool documentRead = false;
    /// Why the positions may not land where they belong (an unknown "crs", degrees read into a
    /// project without a system), for the import's message; empty when nothing is in doubt.
    std::string notice;
    /// The system the file names when the project has none, which the author is offered to take
    /// as the project's (positions were taken as they are, in that system); else null.
    const Coord::CRS* offeredCRS = nullptr;
    /// Why features were skipped, each reason with how many (in the order first met), for the
    /// import's message; the log names each feature.
    std::vector<std::pair<std::string, std::int32_t>> skipReasons;
    /// The project's system the positions are converted into ("EPSG:5186"); empty: none.
    std::string projectSystem;
};

/**
 * A feature's "properties" as the text of a JSON object without "name", "uuid" and, for the
 * editor's own documents, the keys it writes itself; empty when nothing is left.
 */
std::string KeptFeatureProperties(const simdjson::dom::element& feature, bool editorDocument,
                                  bool point = false);
/// A feature's "id" (RFC 7946) as the JSON text of the string or number written there; empty
/// without one (or for a value of another type).
std::string KeptFeatureId(const simdjson::dom::element& feature);

/**
 * One GeoJSON position [easting, northing] or [easting, northing, height] as (X, Y, Z) in the
 * project's system: with a transformer the pair is converted back (the height is dropped),
 * without one the numbers are taken as they are. Throws std::runtime_error for a value that is
 * not two or three finite numbers or that the transformer cannot convert.
 */
filament::math::double3 ReadCoordinate(const GeoJSONImportOptions* options,
                                       const simdjson::dom::element& value);

/// The identity of a feature as the provider reads it: the feature's "properties"."uuid" when it
/// decodes to a UUID that is not all zero, else the feature's own "uuid" or "id".
nlohmann::json FeatureIdentity(const simdjson::dom::element& feature);

/**
 * The feature reader of GeoJSON imports: the generic geometry reader with positions converted
 * through the import's transformer.
 */
class GeometryParameterMap final : public Tarn::Impl::FeatureDeserializerD {
public:
    explicit GeometryParameterMap(const GeoJSONImportOptions* options) : mOptions(options) {}

    filament::math::double3 readPoint(const simdjson::dom::element& value) override;

private:
    const GeoJSONImportOptions* mOptions; // not owned
};

} // namespace Tarn::Studio::IntegrationUI
