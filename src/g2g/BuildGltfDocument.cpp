/*
 * Builds a glTF node tree with one scene and a root node at index 0 that the mesh nodes hang from.
 * The skeleton is written first, since the scene step fills arrays it created; pruning comes last,
 * once it is known which arrays stayed empty. Polygons go to a mesh source chosen by layer index,
 * which hands back a mesh index, or a negative value for no mesh and so no node. With
 * aggregateStyles a source gathers its whole layer before emitting, otherwise it emits polygon by
 * polygon. Settings are read through GetConverterConfig during the build, so they must be in place
 * beforehand.
 */
#include "g2g/BuildGltfDocument.h"

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "Tarn/Core/TriangulationSubject.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Document.h"
#include "g2g/GltfComponent/Node.h"
#include "g2g/GltfModifier.h"

namespace g2g {

namespace {
constexpr const char* kUnlit = "KHR_materials_unlit";

// The mesh source of every layer that is named or holds an item, by layer index. The indices come
// from the file: only those in use get a source, however large the largest one is.
std::map<std::int32_t, std::unique_ptr<LayerMeshSource>>
MakeLayerSources(GltfDocument& document, const Geojson::Document& collection,
                 const LayerMeshSourceFactory& layers, bool aggregate) {
    const std::int32_t count = collection.layerCount();
    // A negative count stands for a missing table. A count of 0 passes and leaves no index in
    // range, so the result is an empty map.
    if (count < 0) {
        throw std::length_error("BuildGltfDocument: the GeoJSON has no \"layerName\" table");
    }
    std::set<std::int32_t> used;
    for (const auto& [index, name] : collection.layerNames()) {
        if (index >= 0 && index < count) used.insert(index);
    }
    for (const Geojson::Geometry& item : collection.geometries()) {
        if (item.layer >= 0 && item.layer < count) used.insert(item.layer);
    }
    std::map<std::int32_t, std::unique_ptr<LayerMeshSource>> sources;
    for (const std::int32_t index : used) {
        // Without a factory a null source is stored, which the callers treat like a layer with no
        // entry.
        sources[index] = layers ? layers(document, collection, index, aggregate) : nullptr;
    }
    return sources;
}

// The source of a layer index, null when it has none.
LayerMeshSource* SourceOf(const std::map<std::int32_t, std::unique_ptr<LayerMeshSource>>& sources,
                          std::int32_t layer) {
    const auto found = sources.find(layer);
    return found != sources.end() ? found->second.get() : nullptr;
}

/// Appends a node over the mesh, named name + "_node", as the next child of the root.
void AppendMeshNode(GltfDocument& document, int mesh, const std::string& name) {
    GltfModifier modifier(document);
    GltfComponent::Node node;
    GltfComponent::Node::NodeBuilder().setMesh(mesh).build(node, true);
    node.json()["name"] = name + "_node";
    const int index = modifier.Append(node);
    // The root is looked up after Append, because growing the node array can move its elements and
    // leave an earlier reference dangling.
    modifier.getNode(0)["children"].push_back(static_cast<std::int64_t>(index));
}
} // namespace

GltfDocument BuildGltfDocument(const Geojson::Document& collection,
                               const LayerMeshSourceFactory& layers) {
    GltfDocument document;
    WriteDocumentSkeleton(document);
    BuildSceneNodes(document, collection, layers);
    PruneEmptyMembers(document);
    return document;
}

void PruneEmptyMembers(GltfDocument& document) {
    Json& gltf = document.gltf;
    for (const char* key : {"accessors", "bufferViews", "materials", "meshes"}) {
        const auto found = gltf.find(key);
        if (found != gltf.end() && found->is_array() && found->empty()) {
            gltf.erase(found);
        }
    }
    // The skeleton puts one entry in "buffers", so that array is not empty even without geometry;
    // the byte count decides instead.
    if (document.buffer.empty()) {
        gltf.erase("buffers");
    }
}

void WriteDocumentSkeleton(GltfDocument& document) {
    Json& gltf = document.gltf;
    gltf["asset"]["version"] = "2.0";
    gltf["asset"]["generator"] = "di2rera";
    gltf["scene"] = 0;
    gltf["scenes"][0]["nodes"] = Json::array();
    if (GetConverterConfig().unlit) {
        gltf["extensionsRequired"] = Json::array({kUnlit});
        gltf["extensionsUsed"] = Json::array({kUnlit});
    }
    gltf["nodes"] = Json::array();
    gltf["meshes"] = Json::array();
    gltf["buffers"] = Json::array();
    gltf["buffers"][0]["byteLength"] = 0;
    gltf["bufferViews"] = Json::array();
    gltf["accessors"] = Json::array();
}

void BuildSceneNodes(GltfDocument& document, const Geojson::Document& collection,
                     const LayerMeshSourceFactory& layers) {
    Json& gltf = document.gltf;
    // The scene lists node 0 and AppendMeshNode adds its children to node 0, so the root must be
    // created before the layer builders append a node.
    gltf["scenes"][0]["nodes"].push_back(0);
    gltf["nodes"][0]["name"] = "Geometry";
    gltf["nodes"][0]["matrix"] = BuildRootMatrix(collection.centre()[0], collection.centre()[1]);
    if (GetConverterConfig().aggregateStyles) {
        BuildLayerNodesAggregated(document, collection, layers);
    } else {
        BuildLayerNodesPerItem(document, collection, layers);
    }
}

// The transform holds three rows of two factors, one row per output axis. With {1, 0, 0, 0, 0, -1}
// and centre (10, 20) the translation is (10, 0, -20). Depth has no part in it.
Json BuildRootMatrix(float cx, float cy) {
    const std::array<float, 6>& t = GetConverterConfig().transform;
    const float tx = cx * t[0] + cy * t[1];
    const float ty = cx * t[2] + cy * t[3];
    const float tz = cx * t[4] + cy * t[5];
    Json matrix = Json::array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    matrix.push_back(static_cast<double>(tx));
    matrix.push_back(static_cast<double>(ty));
    matrix.push_back(static_cast<double>(tz));
    matrix.push_back(1);
    return matrix;
}

void BuildLayerNodesAggregated(GltfDocument& document, const Geojson::Document& collection,
                               const LayerMeshSourceFactory& layers) {
    const auto sources = MakeLayerSources(document, collection, layers, true);
    for (const Geojson::Geometry& item : collection.geometries()) {
        if (LayerMeshSource* source = SourceOf(sources, item.layer)) {
            // A polygon that triangulates badly is named in the export's warning.
            const Tarn::TriangulationSubject subject(item.name);
            for (const Geojson::Polygon& polygon : item.polygons) {
                source->add(polygon);
            }
        }
    }
    // Emission waits until the items are all added, so polygons of one layer that lie scattered
    // through the file end up in one mesh. Nodes follow ascending layer index, not file order.
    for (const auto& [index, source] : sources) {
        const int mesh = source != nullptr ? source->emitAll() : -1;
        if (mesh >= 0) {
            AppendMeshNode(document, mesh, collection.LayerName(index));
        }
    }
}

void BuildLayerNodesPerItem(GltfDocument& document, const Geojson::Document& collection,
                            const LayerMeshSourceFactory& layers) {
    const auto sources = MakeLayerSources(document, collection, layers, false);
    for (const Geojson::Geometry& item : collection.geometries()) {
        LayerMeshSource* source = SourceOf(sources, item.layer);
        if (source == nullptr) {
            continue;
        }
        const std::string name = collection.LayerName(item.layer) + "_" + item.uuid;
        const Tarn::TriangulationSubject subject(item.name);
        for (const Geojson::Polygon& polygon : item.polygons) {
            // Meshes are emitted at once, so nodes follow file order. An item with three polygons
            // can give three nodes of the same name: layer "A" with uuid "7" names them
            // "A_7_node".
            const int mesh = source->emit(polygon, name);
            if (mesh >= 0) {
                AppendMeshNode(document, mesh, name);
            }
        }
    }
}

std::array<float, 9> MakeStyleBasis() {
    const ConverterConfig& config = GetConverterConfig();
    const std::array<float, 6>& t = config.transform;
    const std::array<float, 3>& d = config.depthDirection;
    // This reads the transform by columns, where BuildRootMatrix reads it by rows. With {1, 0, 0,
    // 0, 0, -1} the x axis maps to (1, 0, 0) and the y axis to (0, 0, -1).
    return {t[0], t[2], t[4], t[1], t[3], t[5], d[0], d[1], d[2]};
}

} // namespace g2g
