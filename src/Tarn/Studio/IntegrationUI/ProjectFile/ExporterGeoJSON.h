#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/GeoJSONExportContext.h"

namespace Tarn::Coord {
struct CRS;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;

/// What the GeoJSON export options dialog chose.
struct ExportGeoJSONOptions {
    /// Layers to write, one inner list per file (the layers of one stage each).
    std::vector<std::vector<Identifiable*>> lists;
    std::int32_t annotationPolygonType = kAnnotationBackFace;
    std::int32_t identifierType = kIdentifierId;
    const Coord::CRS* targetCRS = nullptr; // not owned; null: no conversion
    /// For a project without a system: the system its coordinates are in, as the author says
    /// (not owned); null: the file holds the project's local coordinates as they are.
    const Coord::CRS* sourceCRS = nullptr;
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

/// The conversion an export makes from the project's system (for a project without one, the
/// options' source system) into the options' target, or null (export as is, no target, or no
/// system to convert from).
std::unique_ptr<Coord::Transformer> CreateExportTransformer(const Project* project,
                                                            const ExportGeoJSONOptions& options);

/// Exports one list of layers into one file with the options' settings and conversion.
bool ExportGeoJSONToFile(const std::filesystem::path& path,
                         const std::vector<Identifiable*>& objects,
                         const ExportGeoJSONOptions& options);

/**
 * Exports every non-empty list of the options into the folder, one file per stage named
 * prefix + stage name + ".geojson". Names are made safe for the folder (separators, "..",
 * control characters and characters Windows refuses become '_') and stages that share a name
 * get " (2)", " (3)", ... Returns the number of files written (their paths into `written` when
 * given).
 */
int ExportStagesToFolder(const ExportGeoJSONOptions& options, const std::filesystem::path& folder,
                         std::vector<std::filesystem::path>* written = nullptr);

/// A stage name as a file name that stays within its folder (see ExportStagesToFolder).
std::string SafeFileName(const std::string& name);

/// `name` followed by `tail`, cut (at a UTF-8 boundary) and marked with a digest of the whole
/// name when the file name of an export would pass 255 bytes.
std::string FittedFileName(const std::string& name, const std::string& tail);

} // namespace Tarn::Studio::IntegrationUI
