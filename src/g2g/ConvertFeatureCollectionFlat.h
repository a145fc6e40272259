#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "g2g/GltfDocument.h"
#include "g2g/Geojson/Items.h"

namespace g2g {

namespace Geojson {
class Document;
}

/**
 * The converter's second, self-contained conversion: walks the collection's raw "features" and
 * fills an empty document with four groups under the scene, each placed by the root matrix of the
 * collection's centre: "Geometry" (one node per layer, one flat mesh per room, triangulated, at
 * layer x depthDiff), "POI" (one point mesh per POI), "GraphNode" (the route-graph nodes as
 * points) and "GraphEdge" (the edges as lines). Materials: "mat_POI", "mat_Graph" and one per
 * layer, coloured from the layer palette (or greys without colorize). Write it with WriteGlb.
 *
 * Malformed features are skipped with a warning or an error line on standard error; so is a graph
 * edge whose end names no graph node. A root that is not a FeatureCollection leaves the document
 * untouched (with a line on standard output). A room uuid that is not text raises the JSON
 * library's type error. Empty groups, arrays and buffers are left out, so the file is valid glTF.
 */
void ConvertFeatureCollectionFlat(GltfDocument& document, const Geojson::Document& collection);

/// Appends the points, transformed at depth, as a FLOAT VEC3 accessor with min and max; returns its index.
int AppendPositionAccessor(GltfDocument& document, const std::vector<Geojson::Point2>& points,
                           float depth);
/// Appends the indices as an UNSIGNED_INT SCALAR accessor; returns its index.
int AppendIndexAccessor(GltfDocument& document, const std::vector<std::uint32_t>& indices);
/// Appends a mesh of one primitive and a node over it, as a child of parent; returns the node's index.
int AppendMeshNode(GltfDocument& document, int positions, int indices, int mode, int parent);
/// Removes the node's "children" when it is an empty array.
void PruneEmptyChildren(GltfDocument& document, int node);
/// The colour of a layer material by its material index; white past the palette.
std::array<float, 3> LayerPaletteColor(int index);

} // namespace g2g
