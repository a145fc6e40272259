#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/GeoJSONExportContext.h"

namespace Tarn::Coord {
struct CRS;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/// What the GeoJSON export options dialog chose.
struct ExportGeoJSONOptions {
    /// Layers to write, one inner list per file (the layers of one stage each).
    std::vector<std::vector<Identifiable*>> lists;
    std::int32_t annotationPolygonType = kAnnotationBackFace;
    std::int32_t identifierType = kIdentifierId;
    const Coord::CRS* targetCRS = nullptr; // not owned; null: no conversion
    bool allStages = false;
    bool asIs = false;
    std::string prefix;
};

/**
 * Writes stages and layers as one GeoJSON FeatureCollection into a ".geojson" file. The file is
 * written beside the target and renamed over it only when complete, so a failed export leaves
 * an existing file as it was.
 */
class ExporterGeoJSON {
public:
    explicit ExporterGeoJSON(std::vector<Identifiable*> objects) : objects(std::move(objects)) {}

    /// Runs the stage or layer writer of each listed object, in order, into the one value; false
    /// when a writer failed (it logged why).
    bool serializeObjects(nlohmann::ordered_json& value);
    /// Writes the file at the path with its extension replaced by ".geojson"; false (logged)
    /// for a folder or a file that cannot be written.
    bool exportAs(const std::filesystem::path& path);

    std::vector<Identifiable*> objects; // not owned
    GeoJSONExportContext context;
};

/// Exports one list of layers into one file with the options' settings and conversion.
bool ExportGeoJSONToFile(const std::filesystem::path& path,
                         const std::vector<Identifiable*>& objects,
                         const ExportGeoJSONOptions& options);

/**
 * Exports every non-empty list of the options into the folder, one file per stage named
 * prefix + stage name + ".geojson". Names are made safe for the folder (separators, "..",
 * control characters and characters Windows refuses become '_') and stages that share a name
 * get " (2)", " (3)", ... Returns the number of files written.
 */
int ExportStagesToFolder(const ExportGeoJSONOptions& options, const std::filesystem::path& folder);

/// A stage name as a file name that stays within its folder (see ExportStagesToFolder).
std::string SafeFileName(const std::string& name);

} // namespace Tarn::Studio::IntegrationUI
