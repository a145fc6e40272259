/*
 * Exports one stage or layer to a GLB file. The file browser's result gives the target path, the
 * object is written as GeoJSON into memory, and that document goes with the settings to the
 * converter. Nothing is serialised until the path has passed its checks. Failures are logged and
 * reported as false; poor triangulation brings only a warning.
 */
#include "Tarn/Studio/IntegrationUI/GlbExport/G2GExporter.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "g2g/ConvertGeojsonToGlb.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/TriangulationReport.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ExportNotice.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/GeoJSONExportContext.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

bool G2GExporter::exportAs(NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
    if (result != NFD::FileBrowser::Okay || paths.empty() || paths.front() == nullptr) {
        return false;
    }
    const std::string_view chosenText = paths.front();
    // The bytes are taken as UTF-8; a path built from plain char text would be read in the
    // platform's narrow encoding.
    const fs::path chosen(std::u8string(chosenText.begin(), chosenText.end()));
    // Only the last extension goes: "a/plan.v2.json" becomes "a/plan.v2" and then "a/plan.v2.glb".
    // The += adds text without a path separator.
    target = chosen.parent_path() / chosen.stem();
    target += ".glb";
    const std::string text = Utf8Text(target);
    // With an error code the folder test does not throw, and a target that does not exist yet
    // simply counts as no folder.
    std::error_code error;
    if (fs::is_directory(target, error)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "G2GExporter::export() -> is_directory() == true, {}", text);
        return false;
    }

    nlohmann::ordered_json value;
    {
        // Identity transform, UUID identifiers, no serial numbers and no transformer: features
        // carry "mid" and "uuid", references are UUID texts, positions are [x, -z].
        GeoJSONExportContext context;
        context.annotationPolygonType = kAnnotationBackFace;
        context.identifierType = kIdentifierUUID;
        context.nextSerialNumber = 0;
        if (object != nullptr) {
            if (Stage* stage = object->asStage()) {
                GeoJSONWriter<Stage>{}.Write(*stage, value, &context);
            } else if (Layer* layer = object->asLayer()) {
                GeoJSONWriter<Layer>{}.Write(*layer, value, &context);
            }
        }
    }

    // Parentheses matter here: with braces nlohmann::json could wrap the value in a one-element
    // array.
    nlohmann::json document(value);
    // Polygons whose triangles miss their area are told in one line for the whole file.
    TriangulationReport report;
    const bool converted = g2g::ConvertGeojsonToGlbFile(std::move(document), settings, target);
    if (report.count() > 0) {
        Logger::Instance().Log(LogLevel::Warning, "G2GExporter::export() -> {}",
                               report.summary(text));
    }
    if (!converted) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "G2GExporter::export() -> ConvertGeojsonToGlbFile() == false, {}",
                               text);
        return false;
    }
    Logger::Instance().Log(LogLevel::Info, "G2GExporter::export() -> {}", text);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
