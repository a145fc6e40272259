// The GeoJSON-to-GLB converter over a stage's GeoJSON, with every polygon style on the first
// four layers.

#include "FuzzSupport.h"

#include "g2g/ConvertGeojsonToGlb.h"
#include "g2g/PolygonStyleDescriptor.h"

#include <nlohmann/json.hpp>

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    // With exceptions turned off, malformed text comes back as a discarded value and ends the run
    // early.
    nlohmann::json geojson = nlohmann::json::parse(data, data + size, nullptr, false);
    if (geojson.is_discarded()) return 0;
    g2g::GlbExportOptions options;
    options.layers = {{true, 0, -1, g2g::POLYGON_STYLE_FILL, {1, 1, 1}},
                      {true, 1, -1, g2g::POLYGON_STYLE_STROKE, {1, 1, 1}},
                      {true, 2, -1, g2g::POLYGON_STYLE_WALL, {1, 1, 1}},
                      {true, 3, -1, g2g::POLYGON_STYLE_VOLUME, {1, 1, 1}}};
    std::ostringstream out;
    // The returned success flag is ignored, so an input the converter refuses counts as a normal
    // run; the GLB written to the stream is dropped.
    g2g::ConvertGeojsonToGlb(std::move(geojson), options, out);
    return 0;
}
