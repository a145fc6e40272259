#pragma once

#include <filesystem>
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

#include "g2g/GlbExportOptions.h"
#include "g2g/LayerMeshSource.h"
#include "g2g/Style/MakeLayerMediator.h"

namespace g2g {

/**
 * Converts a stage's GeoJSON feature collection (taken over) into a GLB written to out (binary,
 * seekable): parses and recentres the collection, chooses the light direction (the image of the
 * map's y axis when the collection is wider than tall, else of its x axis; written back into
 * options), publishes the options as the process-wide ConverterConfig, builds the glTF document
 * with the layer meshes of layers, and writes it.
 *
 * Returns false, with a log line, for any failure: malformed GeoJSON, a collection without a
 * "layerName" table, an invalid glTF object, a document past the format's 32-bit limits, a
 * failed write. Conversions must not overlap (they share the process-wide settings).
 */
bool ConvertGeojsonToGlb(nlohmann::json&& geojson, GlbExportOptions& options, std::ostream& out,
                         const LayerMeshSourceFactory& layers = Style::MakeLayerMediator);

/// As above into the file at path. The GLB is written to a temporary file beside it and renamed
/// over path only when complete, so a failed conversion leaves any earlier file as it was.
bool ConvertGeojsonToGlbFile(nlohmann::json&& geojson, GlbExportOptions& options,
                             const std::filesystem::path& path,
                             const LayerMeshSourceFactory& layers = Style::MakeLayerMediator);

} // namespace g2g
