/*
 * Turns a parsed GeoJSON tree into GLB bytes on a stream, or into a file by way of a temporary
 * one. The stream function runs a fixed sequence: parse and recentre, choose the light, publish
 * the settings, build the glTF document, write it. The file function wraps that with opening,
 * closing and renaming. Failures end as a log line and false.
 */
#include "g2g/ConvertGeojsonToGlb.h"

#include <fstream>
#include <ostream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "g2g/BuildGltfDocument.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Document.h"
#include "g2g/WriteGlb.h"

namespace g2g {

bool ConvertGeojsonToGlb(nlohmann::json&& geojson, GlbExportOptions& options, std::ostream& out,
                         const LayerMeshSourceFactory& layers) {
    try {
        const Geojson::Document collection(std::move(geojson));
        // An empty table gives a count of 0 and passes; a missing one gives -1 and stops here.
        if (collection.layerCount() < 0) {
            Tarn::Logger::Instance().Log(
                    Tarn::LogLevel::Warning,
                    "ConvertGeojsonToGlb() -> the GeoJSON has no \"layerName\" table");
            return false;
        }
        const std::array<float, 6>& t = options.transform;
        // With the transform {1, 0, 0, 0, 0, -1} a wide map gets the light {0, 0, -1}, a tall or
        // square one {1, 0, 0}.
        if (collection.halfExtent()[0] > collection.halfExtent()[1]) {
            options.lightDir = {t[1], t[3], t[5]};
        } else {
            options.lightDir = {t[0], t[2], t[4]};
        }
        // BuildGltfDocument is not handed the options, so they must be in the shared settings
        // before it runs.
        PublishConverterConfig(options);
        const GltfDocument document = BuildGltfDocument(collection, layers);
        if (!WriteGlb(out, document).good()) {
            Tarn::Logger::Instance().Log(
                    Tarn::LogLevel::Warning,
                    "ConvertGeojsonToGlb() -> the GLB could not be written ({} bytes of binary data)",
                    document.buffer.size());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        Tarn::Logger::Instance().Log(Tarn::LogLevel::Warning,
                                     "ConvertGeojsonToGlb() -> conversion failed : {}", e.what());
        return false;
    }
}

bool ConvertGeojsonToGlbFile(nlohmann::json&& geojson, GlbExportOptions& options,
                             const std::filesystem::path& path,
                             const LayerMeshSourceFactory& layers) {
    std::filesystem::path partial = path;
    partial += ".partial";
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            Tarn::Logger::Instance().Log(Tarn::LogLevel::Warning,
                                         "ConvertGeojsonToGlbFile() -> file cannot be written : {}",
                                         partial);
            return false;
        }
        written = ConvertGeojsonToGlb(std::move(geojson), options, out, layers);
        // Closing flushes the last buffered bytes, so a full disk may show up only here; fail() is
        // therefore read afterwards.
        out.close();
        written = written && !out.fail();
    }
    std::error_code error;
    if (written) {
        std::filesystem::rename(partial, path, error);
        if (!error) {
            return true;
        }
        Tarn::Logger::Instance().Log(
                Tarn::LogLevel::Warning,
                "ConvertGeojsonToGlbFile() -> file cannot be written : {} ({})", path,
                error.message());
    }
    // Reached when the conversion or the rename failed. The stream is closed by now, and an error
    // of the removal itself is ignored.
    std::filesystem::remove(partial, error);
    return false;
}

} // namespace g2g
