#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"

#include <fstream>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StreamedDocument.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

bool ExporterGeoJSON::serializeObjects(nlohmann::ordered_json& value) {
    bool written = true;
    for (Identifiable* object : objects) {
        if (object == nullptr) {
            continue;
        }
        if (Stage* stage = object->asStage()) {
            written = GeoJSONWriter<Stage>{}.Write(*stage, value, &context) && written;
        } else if (Layer* layer = object->asLayer()) {
            written = GeoJSONWriter<Layer>{}.Write(*layer, value, &context) && written;
        }
    }
    return written;
}

bool ExporterGeoJSON::exportAs(const fs::path& chosen) {
    fs::path path = chosen;
    path.replace_extension(".geojson");
    const std::string text = path.string();
    std::error_code error;
    if (fs::is_directory(path, error)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ExporterGeoJSON<{}>::exportAs() -> is_directory() == true, {}", 1,
                               text);
        return false;
    }
    fs::path partial = path;
    partial += ".partial";
    std::string replaced; // the first text that is not UTF-8, written with replacement characters
    {
        std::ofstream os(partial, std::ios::binary | std::ios::trunc);
        bool written = false;
        std::string reason;
        if (os.is_open()) {
            // Feature by feature into the file as the text goes out, the same bytes as the
            // whole collection's tree printed with four spaces.
            Json::StreamedDocument document([&os](std::string& chunk) {
                os.write(chunk.data(), std::streamsize(chunk.size()));
                chunk.clear();
            });
            Json::StreamedDocument::Scope scope(document);
            nlohmann::ordered_json value;
            std::string buffer;
            written = serializeObjects(value) && document.write(value, buffer, &reason, &replaced);
            if (!written && reason.empty()) {
                reason = "a writer failed";
            }
            os.close();
        }
        if (!written || !os.good()) {
            fs::remove(partial, error);
            if (!written && os.good()) {
                Logger::Instance().Log(LogLevel::Fatal, "ExporterGeoJSON<{}>::exportAs() -> {}, {}",
                                       1, reason, text);
                return false;
            }
            Logger::Instance().Log(LogLevel::Fatal,
                                   "ExporterGeoJSON<{}>::exportAs() -> os.is_open() == false, {}",
                                   1, text);
            return false;
        }
    }
    fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial, error);
        Logger::Instance().Log(LogLevel::Fatal,
                               "ExporterGeoJSON<{}>::exportAs() -> os.is_open() == false, {}", 1,
                               text);
        return false;
    }
    if (!replaced.empty()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ExporterGeoJSON<{}>::exportAs() -> texts that are not UTF-8 are "
                               "written with replacement characters : {} ({})",
                               1, text, replaced);
    }
    Logger::Instance().Log(LogLevel::Info, "ExporterGeoJSON<{}>::exportAs() -> {}", 1, text);
    return true;
}

bool ExportGeoJSONToFile(const fs::path& path, const std::vector<Identifiable*>& objects,
                         const ExportGeoJSONOptions& options) {
    ExporterGeoJSON exporter(objects);
    exporter.context.annotationPolygonType = options.annotationPolygonType;
    exporter.context.identifierType = options.identifierType;
    const Project* project = DocumentContext::Instance().GetCurrentProject();
    if (!options.asIs && options.targetCRS != nullptr && project != nullptr &&
        project->crs.crs != nullptr) {
        const auto& origin = project->crs.origin;
        exporter.context.transformer =
                Coord::Transformer::create(project->crs.crs, options.targetCRS,
                                           Coord::Transformer::Origin{origin.x, origin.y, origin.z},
                                           Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
    }
    return exporter.exportAs(path);
}

std::string SafeFileName(const std::string& name) {
    std::string safe;
    safe.reserve(name.size());
    for (unsigned char c : name) {
        const bool refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' ||
                             c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        safe.push_back(refused ? '_' : char(c));
    }
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) {
        safe.replace(at, 2, "__");
    }
    return safe.empty() ? std::string("_") : safe;
}

int ExportStagesToFolder(const ExportGeoJSONOptions& options, const fs::path& folder) {
    std::set<std::string> used;
    int written = 0;
    for (const std::vector<Identifiable*>& list : options.lists) {
        if (list.empty() || list.front() == nullptr || list.front()->asLayer() == nullptr) {
            continue;
        }
        const Stage* stage = list.front()->asLayer()->stage;
        if (stage == nullptr) {
            continue;
        }
        const std::string base = SafeFileName(options.prefix + stage->GetName());
        std::string name = base;
        for (int n = 2; !used.insert(name).second; ++n) {
            name = base + " (" + std::to_string(n) + ")";
        }
        // The exporter replaces the extension: a name holding a dot keeps its whole text.
        if (ExportGeoJSONToFile(folder / (name + ".geojson"), list, options)) {
            ++written;
        }
    }
    return written;
}

} // namespace Tarn::Studio::IntegrationUI
