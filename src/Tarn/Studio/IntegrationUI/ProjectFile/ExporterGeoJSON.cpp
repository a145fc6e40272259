/*
 * Turns stages and layers into GeoJSON files. Control runs from ExportStagesToFolder, which finds
 * an unused name for each list, through ExportGeoJSONToFile, which sets up the context and the
 * coordinate conversion, into exportAs, which streams the writers' output to a partial file and
 * renames it. The context belongs to one exporter, so serial numbers and settings do not carry
 * over from one file to the next. It has to be filled before exportAs runs, because the writers
 * read it through a pointer.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/TriangulationReport.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StreamedDocument.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

// Null entries and objects that are neither stage nor layer are passed over without counting as
// failures, so an empty list gives true.
bool ExporterGeoJSON::serializeObjects(nlohmann::ordered_json& value) {
    bool written = true;
    for (Identifiable* object : objects) {
        if (object == nullptr) {
            continue;
        }
        if (Stage* stage = object->asStage()) {
            // The call stands left of `&&`, so later objects are still written after one has
            // failed; with the operands swapped, the first failure would skip the rest.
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
    // The suffix is appended, not substituted: "plan.geojson" is first written as
    // "plan.geojson.partial" in the same folder.
    fs::path partial = path;
    partial += ".partial";
    std::string replaced; // the first text that is not UTF-8, written with replacement characters
    {
        // The stream lives only inside this block, so the file is closed before the rename.
        // Truncation drops what an interrupted export may have left under the partial name.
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
            // Polygons whose triangles miss their area are told in one line for the whole file.
            TriangulationReport report;
            written = serializeObjects(value) && document.write(value, buffer, &reason, &replaced);
            if (report.count() > 0) {
                Logger::Instance().Log(LogLevel::Warning, "ExporterGeoJSON<{}>::exportAs() -> {}",
                                       1, report.summary(text));
            }
            // Only document.write fills `reason`, and it is not called when serializeObjects
            // fails; the log line then needs this general text.
            if (!written && reason.empty()) {
                reason = "a writer failed";
            }
            // Closing flushes the last buffered bytes and can itself fail, on a full disk for
            // instance, so it comes before the test of os.good().
            os.close();
        }
        if (!written || !os.good()) {
            fs::remove(partial, error);
            // The stream state tells two failures apart: still good means the content failed and
            // `reason` says how, otherwise the file could not be opened or written.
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
    // Replaced text does not fail the export: the file is already in place, and the result stays
    // true.
    if (!replaced.empty()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ExporterGeoJSON<{}>::exportAs() -> texts that are not UTF-8 are "
                               "written with replacement characters : {} ({})",
                               1, text, replaced);
    }
    Logger::Instance().Log(LogLevel::Info, "ExporterGeoJSON<{}>::exportAs() -> {}", 1, text);
    return true;
}

std::unique_ptr<Coord::Transformer> CreateExportTransformer(const Project* project,
                                                            const ExportGeoJSONOptions& options) {
    if (options.asIs || options.targetCRS == nullptr || project == nullptr) {
        return nullptr;
    }
    // The project's own system wins; the options' source system counts only when the project has
    // none.
    const Coord::CRS* source = project->crs.crs != nullptr ? project->crs.crs : options.sourceCRS;
    if (source == nullptr) {
        return nullptr;
    }
    // The project's origin goes in on the source side and zero on the target side, so the file's
    // coordinates are not relative to the local origin.
    const auto& origin = project->crs.origin;
    return Coord::Transformer::create(source, GeoJSONConversionCRS(options.targetCRS),
                                      Coord::Transformer::Origin{origin.x, origin.y, origin.z},
                                      Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
}

bool ExportGeoJSONToFile(const fs::path& path, const std::vector<Identifiable*>& objects,
                         const ExportGeoJSONOptions& options) {
    ExporterGeoJSON exporter(objects);
    exporter.context.annotationPolygonType = options.annotationPolygonType;
    exporter.context.identifierType = options.identifierType;
    // The conversion follows the current project, not the objects passed in, so the objects should
    // belong to that project.
    exporter.context.transformer =
            CreateExportTransformer(DocumentContext::Instance().GetCurrentProject(), options);
    return exporter.exportAs(path);
}

std::string SafeFileName(const std::string& name) {
    std::string safe;
    safe.reserve(name.size());
    // Bytes are read as unsigned: as negative values, the bytes of multi-byte UTF-8 characters
    // would fall below 0x20 and turn into '_'.
    for (unsigned char c : name) {
        const bool refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' ||
                             c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        safe.push_back(refused ? '_' : char(c));
    }
    // Works from left to right, so "a...b" becomes "a__.b"; a single dot stays.
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) {
        safe.replace(at, 2, "__");
    }
    return safe.empty() ? std::string("_") : safe;
}

namespace {

// Longest file name most file systems take, in bytes. The exporter writes beside the file first
// (".partial"), so that name must fit as well.
constexpr std::size_t kLongestFileName = 255;
// Must match what exportAs puts after the name, since its length sets the room in FittedFileName.
constexpr std::string_view kWrittenSuffix = ".geojson.partial";

// The text cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte dropped. While it is a continuation byte, the cut moves back to
    // the start of that character: "aé" (3 bytes) cut to 2 gives "a".
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

} // namespace

// The room is 255 - 16 = 239 bytes. A 300-byte name with the tail " (2)" is cut to at most 239 - 4
// - 9 = 226 bytes, then takes the 9-byte mark and the 4-byte tail. The tail itself is not cut and
// must not exceed 230 bytes, or the unsigned subtraction wraps.
std::string FittedFileName(const std::string& name, const std::string& tail) {
    const std::size_t room = kLongestFileName - kWrittenSuffix.size();
    if (name.size() + tail.size() <= room) return name + tail;
    // A name too long is cut and marked with a digest of its whole text, so that two stages whose
    // names differ only past the cut still get files of their own.
    std::uint32_t digest = 2166136261u;
    for (unsigned char c : name) digest = (digest ^ c) * 16777619u;
    // Holds '~', eight hex digits and the terminating zero; the 9 below leaves out the zero.
    char mark[10];
    std::snprintf(mark, sizeof mark, "~%08x", digest);
    return CutUtf8(name, room - tail.size() - 9) + mark + tail;
}

int ExportStagesToFolder(const ExportGeoJSONOptions& options, const fs::path& folder,
                         std::vector<fs::path>* written) {
    std::set<std::string> used;
    int count = 0;
    for (const std::vector<Identifiable*>& list : options.lists) {
        if (list.empty() || list.front() == nullptr || list.front()->asLayer() == nullptr) {
            continue;
        }
        // The first layer alone decides the stage, and thus the name, for the whole list.
        const Stage* stage = list.front()->asLayer()->stage;
        if (stage == nullptr) {
            continue;
        }
        const std::string base = SafeFileName(options.prefix + stage->GetName());
        std::string name = FittedFileName(base, {});
        // Numbers are tried until one is unused: stages "Base", "Base (2)" and "Base" give "Base",
        // "Base (2)" and "Base (3)". A name stays taken even if its export fails, and files
        // already in the folder are not looked at.
        for (int n = 2; !used.insert(name).second; ++n) {
            name = FittedFileName(base, " (" + std::to_string(n) + ")");
        }
        // The exporter replaces the extension: a name holding a dot keeps its whole text.
        const fs::path path = folder / (name + ".geojson");
        if (ExportGeoJSONToFile(path, list, options)) {
            ++count;
            if (written != nullptr) written->push_back(path);
        }
    }
    return count;
}

} // namespace Tarn::Studio::IntegrationUI
