#pragma once

#include <array>
#include <cstdint>

#include "g2g/GltfDocument.h"
#include "g2g/LayerMeshSource.h"

namespace g2g {

namespace Geojson {
class Document;
}

/**
 * Turns a parsed collection into a glTF document under the published ConverterConfig: the
 * skeleton (asset with generator "di2rera", one scene, the unlit extension when `unlit` is set),
 * the root node 0 "Geometry" whose matrix puts the recentred data back at its place, and below it
 * one node per layer mesh (aggregateStyles) or one per emitted polygon, then PruneEmptyMembers.
 * Layer meshes come from the sources that layers gives for each layer index; without a factory
 * no layer has geometry.
 *
 * Raises std::length_error for a collection without a layer-name table, and passes on the
 * failures of the component builders and of GltfModifier.
 */
GltfDocument BuildGltfDocument(const Geojson::Document& collection,
                               const LayerMeshSourceFactory& layers = {});

/// Removes the top-level arrays that stayed empty ("accessors", "bufferViews", "materials",
/// "meshes") and, when no byte was appended, "buffers": glTF allows neither an empty array nor a
/// buffer of 0 bytes, so a stage without geometry still gives a valid file.
void PruneEmptyMembers(GltfDocument& document);

/// The fixed members of an empty document ("asset", "scene", "scenes", "nodes", "meshes",
/// "buffers" with one empty buffer, "bufferViews", "accessors", the unlit extension lists).
void WriteDocumentSkeleton(GltfDocument& document);

/// The scene's root node and the layer nodes below it.
void BuildSceneNodes(GltfDocument& document, const Geojson::Document& collection,
                     const LayerMeshSourceFactory& layers);

/// The column-major 4x4 translation by the transformed centre: entries 0-11 and 15 are JSON
/// integers, 12-14 reals computed in single precision.
Json BuildRootMatrix(float cx, float cy);

void BuildLayerNodesAggregated(GltfDocument& document, const Geojson::Document& collection,
                               const LayerMeshSourceFactory& layers);
void BuildLayerNodesPerItem(GltfDocument& document, const Geojson::Document& collection,
                            const LayerMeshSourceFactory& layers);

/// The images of the map's x and y axes under the published transform, then the depth direction.
std::array<float, 9> MakeStyleBasis();

} // namespace g2g
