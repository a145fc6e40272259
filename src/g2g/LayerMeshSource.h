#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>


namespace g2g {

struct GltfDocument;

namespace Geojson {
class Document;
struct Polygon;
} // namespace Geojson

/**
 * The geometry of one layer as the document assembly sees it: the layer's polygons go in, and the
 * source writes meshes (with their materials, accessors, buffer views and bytes) into the
 * document through a GltfModifier and returns their indices. The polygon styles provide the
 * sources; a layer without a style has none.
 */
class LayerMeshSource {
public:
    virtual ~LayerMeshSource() = default;
    /// Gathers a polygon for the next emitAll. A source that writes one mesh per polygon gathers
    /// nothing.
    virtual void add(const Geojson::Polygon& polygon) { (void)polygon; }
    /// Writes everything gathered since the last call as one mesh and returns its index, or -1
    /// when nothing is pending.
    virtual int emitAll() { return -1; }
    /// Writes one polygon as a mesh of its own whose components are named after name; returns
    /// the mesh index, or -1 when the polygon produces nothing.
    virtual int emit(const Geojson::Polygon& polygon, const std::string& name) = 0;
};

/// Makes the mesh source of one layer index writing into document, or null when the layer has no style.
/// aggregate tells which of add/emitAll (true) or emit (false) the assembly will call.
using LayerMeshSourceFactory = std::function<std::unique_ptr<LayerMeshSource>(
        GltfDocument& document, const Geojson::Document& collection, std::int32_t layer,
        bool aggregate)>;

} // namespace g2g
