/*
 * Converts a GeoJSON FeatureCollection into glTF in two passes. The first sorts features by their
 * numeric type into rooms, points of interest, graph nodes and edges; the second writes materials,
 * buffer data, accessors, meshes and nodes from those lists. Nodes 0 to 3 are fixed groups and
 * materials 0 and 1 are fixed too, and later code refers to them by number, so their creation
 * order matters. Geometry goes through the same chain: bytes, buffer view, accessor, then a mesh
 * with its node. The buffer length and the removal of empty arrays come last, when the content is
 * final.
 */
#include "g2g/ConvertFeatureCollectionFlat.h"

#include <array>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <string>

#include "g2g/BuildGltfDocument.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Document.h"
#include "g2g/GltfModifier.h"
#include "g2g/JsonRead.h"
#include "g2g/StyleMeshBuilders.h"
#include "Tarn/Core/TriangulationSubject.h"

namespace g2g {

using namespace JsonRead;
using GltfComponent::FloatJson;

namespace {

// Values of a feature's "type" property. The value -1 is filtered out before the switch, and other
// unlisted values end in its default case with a warning.
enum FlatKind : std::int32_t {
    FLAT_GEOMETRY = 0,
    FLAT_POI = 1,
    FLAT_GRAPH_NODE = 2,
    FLAT_GRAPH_EDGE = 3
};

void Warning(const std::string& message) {
    std::cerr << "\x1b[1;34m"
              << "Warning: "
              << "\x1b[0m" << message << std::endl;
}

// Only prints. The conversion goes on, and the caller leaves out the feature itself.
void Error(const std::string& message) {
    std::cerr << "\x1b[1;31m"
              << "Error: "
              << "\x1b[0m" << message << std::endl;
}

// One polygon ready to draw. vertices holds the points ring by ring, followed by those the
// triangulation added, and triangles indexes into that list, so neither may be reordered alone.
struct Room {
    std::int32_t layer = 0;
    std::int32_t mid = 0;
    std::vector<Geojson::Point2> vertices;
    std::vector<std::uint32_t> triangles;
    std::string uuid;
};

// The place in the list doubles as the vertex index of the point in the shared position accessor.
struct PointOfInterest {
    Geojson::Point2 position;
    std::string name;
};

// The ends are kept as uuids and resolved after the whole file is read, since an edge may come
// before the nodes it joins.
struct Edge {
    std::string from;
    std::string to;
};

// A key that holds JSON null counts as absent, and so does a key asked of something that is not an
// object.
bool Present(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) && !object[key].is_null();
}

/// The rings of a Polygon's coordinates without their closing points, and their triangles, made
/// from the file's own coordinates of the polygon (`original`, `available` x, y pairs from its
/// first point on; advanced past the polygon's) so that they do not depend on the other features.
Room ReadRoom(const Json& coordinates, const double*& original, std::size_t& available,
              const std::array<float, 2>& centre) {
    Room room;
    Geojson::Polygon polygon;
    RequireArray(coordinates);
    for (const Json& ring : coordinates) {
        RequireArray(ring);
        std::vector<Geojson::Point2> points;
        // Every ring's last point closes it; a ring of no points has nothing to drop.
        const std::size_t kept = ring.size();
        if (kept == 0) {
            throw std::length_error("ConvertFeatureCollectionFlat: a ring without points");
        }
        // Stops one short of the end to drop the closing point: a square written as five points
        // keeps four, and a ring of one point becomes an empty ring.
        for (std::size_t i = 0; i + 1 < kept; ++i) {
            points.push_back({Number(Element(ring[i], 0)), Number(Element(ring[i], 1))});
        }
        polygon.rings.push_back(std::move(points));
    }
    // SetLocalFrame returns how many points it used. Each point is an x, y pair, so the pointer
    // moves by twice that number while available, counted in points, drops by it once.
    const std::size_t taken =
            Geojson::SetLocalFrame(polygon, original, available, centre[0], centre[1], true);
    original += taken * 2;
    available -= taken;
    std::vector<Geojson::Point2> added;
    room.triangles = TriangulateRings(polygon, &added);
    // The order must match the numbering used by the triangles: outer ring, holes, then added
    // points. For a square with a square hole, the ring points are 0 to 7 and the first added
    // point is 8.
    for (auto& ring : polygon.rings) {
        room.vertices.insert(room.vertices.end(), ring.begin(), ring.end());
    }
    room.vertices.insert(room.vertices.end(), added.begin(), added.end());
    return room;
}

// The colour starts as white. The POI and graph materials keep it, while layer materials have
// their first three factors replaced later and keep the alpha given here.
Json BaseMaterial(float alpha) {
    const ConverterConfig& config = GetConverterConfig();
    Json material = {{"alphaMode", "BLEND"}, {"doubleSided", true}};
    if (config.unlit) {
        material["extensions"]["KHR_materials_unlit"] = Json::object();
    }
    material["pbrMetallicRoughness"] = {
            {"baseColorFactor",
             {FloatJson(1.0f), FloatJson(1.0f), FloatJson(1.0f), FloatJson(alpha)}},
            {"metallicFactor", FloatJson(config.pbrMetallic)},
            {"roughnessFactor", FloatJson(config.pbrRoughness)}};
    return material;
}

// No padding is inserted. The data written in this file is made of 4-byte values, so offsets stay
// multiples of 4 if the buffer starts that way; data of another size would need aligning.
void AppendBytes(GltfDocument& document, const void* data, std::size_t size) {
    const std::size_t at = document.buffer.size();
    document.buffer.resize(at + size);
    std::memcpy(document.buffer.data() + at, data, size);
}

/// Appends a buffer view over the last byteLength bytes of the buffer; returns its index.
int AppendView(GltfDocument& document, std::size_t offset, std::size_t byteLength, int target) {
    Json& views = document.gltf["bufferViews"];
    views.push_back({{"buffer", 0},
                     {"byteLength", static_cast<std::int64_t>(byteLength)},
                     {"byteOffset", static_cast<std::int64_t>(offset)},
                     {"target", target}});
    return static_cast<int>(views.size()) - 1;
}

int AppendAccessor(GltfDocument& document, Json accessor) {
    Json& accessors = document.gltf["accessors"];
    accessors.push_back(std::move(accessor));
    return static_cast<int>(accessors.size()) - 1;
}

} // namespace

// The table has 18 entries, and an index outside 0 to 17 gives white. Layers are looked up by
// material index, which starts at 2, so the first layer takes the third entry and the sixteenth
// layer takes the last, also white.
std::array<float, 3> LayerPaletteColor(int index) {
    static const std::array<float, 3> palette[] = {
            {191.0f / 255, 128.0f / 255, 1.0f},
            {253.0f / 255, 173.0f / 255, 80.0f / 255},
            {1.0f, 229.0f / 255, 146.0f / 255},
            {0.0f, 1.0f, 128.0f / 255},
            {64.0f / 255, 191.0f / 255, 1.0f},
            {0.9f, 0.6f, 0.9f},
            {0.9f, 0.9f, 0.6f},
            {0.6f, 0.9f, 0.9f},
            {0.5f, 0.0f, 0.5f},
            {0.5f, 0.5f, 0.0f},
            {0.0f, 0.5f, 0.5f},
            {0.5f, 1.0f, 0.5f},
            {0.5f, 0.5f, 1.0f},
            {1.0f, 0.5f, 0.5f},
            {0.0f, 0.0f, 0.5f},
            {0.0f, 0.5f, 0.0f},
            {0.5f, 0.0f, 0.0f},
            {1.0f, 1.0f, 1.0f},
    };
    if (index < 0 || index >= static_cast<int>(std::size(palette))) {
        return {1.0f, 1.0f, 1.0f};
    }
    return palette[index];
}

// Maps each 2D point through the transform and shifts it by depth along depthDirection. With
// transform {1, 0, 0, 0, 0, -1}, direction (0, 1, 0) and depth 0.5, point (3, 4) becomes (3, 0.5,
// -4). points must not be empty, since glTF needs a count of at least 1; the callers in this file
// check that first.
int AppendPositionAccessor(GltfDocument& document, const std::vector<Geojson::Point2>& points,
                           float depth) {
    const ConverterConfig& config = GetConverterConfig();
    const std::array<float, 6>& t = config.transform;
    const std::array<float, 3>& d = config.depthDirection;
    // Taken before the bytes are appended, as this is where the view starts.
    const std::size_t offset = document.buffer.size();
    Bounds bounds = EmptyBounds();
    std::vector<Vertex> vertices;
    vertices.reserve(points.size());
    for (const Geojson::Point2& p : points) {
        vertices.push_back({p.x * t[0] + p.y * t[1] + depth * d[0],
                            p.x * t[2] + p.y * t[3] + depth * d[1],
                            p.x * t[4] + p.y * t[5] + depth * d[2]});
    }
    // The six values are interleaved as min and max per axis, which is why the accessor takes its
    // max from 1, 3, 5 and its min from 0, 2, 4.
    bounds = VerticesBounds(vertices);
    AppendBytes(document, vertices.data(), vertices.size() * sizeof(Vertex));
    // The 12 bytes per point must equal sizeof(Vertex), used for the copy above. A Vertex with an
    // extra member would make the view and the data disagree.
    const int view = AppendView(document, offset, 12 * points.size(), 34962);
    return AppendAccessor(
            document, {{"bufferView", view},
                       {"byteOffset", 0},
                       {"componentType", 5126},
                       {"count", static_cast<std::int64_t>(points.size())},
                       {"max", {FloatJson(bounds[1]), FloatJson(bounds[3]), FloatJson(bounds[5])}},
                       {"min", {FloatJson(bounds[0]), FloatJson(bounds[2]), FloatJson(bounds[4])}},
                       {"type", "VEC3"}});
}

// The indices count points within the position accessor used by the same primitive, not within the
// whole buffer. As with positions, an empty list must be kept out by the caller.
int AppendIndexAccessor(GltfDocument& document, const std::vector<std::uint32_t>& indices) {
    const std::size_t offset = document.buffer.size();
    AppendBytes(document, indices.data(), indices.size() * 4);
    const int view = AppendView(document, offset, 4 * indices.size(), 34963);
    return AppendAccessor(document, {{"bufferView", view},
                                     {"byteOffset", 0},
                                     {"componentType", 5125},
                                     {"count", static_cast<std::int64_t>(indices.size())},
                                     {"type", "SCALAR"}});
}

// Adds a mesh with one primitive and a node that shows it under parent, and returns the node
// index. The mesh index is not returned: callers set name and material through the last mesh, so
// they must do so before another mesh is appended.
int AppendMeshNode(GltfDocument& document, int positions, int indices, int mode, int parent) {
    Json& gltf = document.gltf;
    const auto mesh = static_cast<std::int64_t>(gltf["meshes"].size());
    gltf["meshes"].push_back({{"primitives",
                               {{{"attributes", {{"POSITION", positions}}},
                                 {"indices", indices},
                                 {"mode", mode}}}}});
    const auto node = static_cast<std::int64_t>(gltf["nodes"].size());
    gltf["nodes"].push_back({{"mesh", mesh}});
    // parent must already exist. It is addressed by index after the push, because growing the
    // array can move its elements.
    gltf["nodes"][static_cast<std::size_t>(parent)]["children"].push_back(node);
    return static_cast<int>(node);
}

// glTF does not allow an empty "children" array, so the member goes while the node stays and
// indices remain valid. A node without the member is left alone.
void PruneEmptyChildren(GltfDocument& document, int node) {
    Json& target = document.gltf["nodes"][static_cast<std::size_t>(node)];
    const auto children = target.find("children");
    if (children != target.end() && children->is_array() && children->empty()) {
        target.erase(children);
    }
}

void ConvertFeatureCollectionFlat(GltfDocument& document, const Geojson::Document& collection) {
    const Json& root = collection.root();
    // A root of another type is reported on standard output and the document is left as it was
    // passed in.
    if (!root.is_object() || !root.contains("type") || root["type"] != "FeatureCollection") {
        std::cout << "Invalid GeoJson: Root != FeatureCollection @" << collection.sourcePath()
                  << std::endl;
        return;
    }
    const ConverterConfig& config = GetConverterConfig();
    Json& gltf = document.gltf;
    GltfModifier modifier(document);

    // Skeleton: four groups under the scene, each put back at the collection's centre.
    gltf["asset"] = {{"generator", "di2rera"}, {"version", "2.0"}};
    gltf["scene"] = 0;
    // These four indices rely on the groups being the first nodes pushed.
    gltf["scenes"] = Json::array({{{"nodes", {0, 1, 2, 3}}}});
    if (config.unlit) {
        modifier.addUnlitExtension();
    }
    gltf["nodes"] = Json::array();
    const Json matrix = BuildRootMatrix(collection.centre()[0], collection.centre()[1]);
    // The order fixes the group numbers used as parents further down: 0 for layers of rooms, 1 for
    // POIs, 2 for graph nodes, 3 for graph edges.
    for (const char* name : {"Geometry", "POI", "GraphNode", "GraphEdge"}) {
        gltf["nodes"].push_back({{"children", Json::array()}, {"matrix", matrix}, {"name", name}});
    }
    gltf["meshes"] = Json::array();
    gltf["buffers"] = Json::array({{{"byteLength", 0}}});
    gltf["bufferViews"] = Json::array();
    gltf["accessors"] = Json::array();

    std::vector<Room> rooms;
    std::vector<PointOfInterest> pois;
    std::vector<Geojson::Point2> graphNodes;
    // Maps a graph node's uuid to its position in graphNodes, which is also its vertex index.
    std::map<std::string, std::uint32_t> graphNodeIndex;
    std::vector<Edge> edges;
    // Maps a layer index to its group node. Iterating over it gives ascending layer order, which
    // the materials follow.
    std::map<std::int32_t, int> layerNodes;

    const Json& features = Member(root, "features");
    if (!features.is_null()) {
        RequireArray(features);
    }
    std::size_t featureCount = 0;
    // The conditional yields a temporary that lives as long as the loop. References into a feature
    // must not be kept beyond it, so the lists store copies.
    for (const Json& feature : features.is_null() ? Json::array() : features) {
        // Counted before the checks, so skipped features use up a number too. originalPositions is
        // asked by this number, and a count of accepted features alone would fetch another
        // feature's coordinates.
        const std::size_t featureIndex = featureCount++;
        const Json& properties = Member(feature, "properties");
        const Json& type = Member(properties, "type");
        if (!type.is_number() || Integer(type) == -1) {
            Warning("Feature is not an TESSARY_GEOJSON_ITEM, not added to .glb");
            continue;
        }
        const std::int32_t kind = Integer(type);
        const Json& geometry = Member(feature, "geometry");
        const bool hasCoordinates = Present(geometry, "coordinates");
        switch (kind) {
        case FLAT_GEOMETRY: {
            // Leaving the switch here skips this one feature; the loop carries on with the next.
            if (!hasCoordinates || !Present(properties, "layer")) {
                Error("Failed to fetch GEOJSON_ITEM_GEOMETRY: null element");
                break;
            }
            const Json& coordinates = geometry["coordinates"];
            if (coordinates.is_array() && coordinates.empty()) {
                Warning("Empty polygon. Skipping this geometry");
                break;
            }
            // A MultiPolygon gives one room per polygon, all of the feature's layer and uuid.
            const bool multi = Member(geometry, "type") == "MultiPolygon";
            // A polygon that triangulates badly is named in the warning: its "name", else its
            // place in the collection.
            const Json& name = Member(properties, "name");
            const std::string subjectName = name.is_string()
                                                    ? name.get<std::string>()
                                                    : "feature " + std::to_string(featureIndex);
            const Tarn::TriangulationSubject subject(subjectName);
            std::vector<Room> parts;
            const std::vector<double>& original = collection.originalPositions(featureIndex);
            const double* from = original.data();
            // The values are flat x, y pairs, so 12 numbers make 6 points.
            std::size_t available = original.size() / 2;
            if (multi) {
                RequireArray(coordinates);
                // The polygons share the cursor and the remaining count, which ReadRoom moves on,
                // so they must be read in file order and none may be passed over.
                for (const Json& polygon : coordinates) {
                    parts.push_back(ReadRoom(polygon, from, available, collection.centre()));
                }
            } else {
                parts.push_back(ReadRoom(coordinates, from, available, collection.centre()));
            }
            const std::int32_t layer = Integer(properties["layer"]);
            const std::int32_t mid = Present(properties, "mid") ? Integer(properties["mid"]) : 0;
            const std::string uuid = String(Member(properties, "uuid"));
            // The group node is made when a layer first appears. If layer 3 comes before layer 1,
            // they get nodes 4 and 5 in that order, whereas their materials, assigned by layer
            // order, are 3 and 2.
            if (layerNodes.count(layer) == 0) {
                const auto node = static_cast<int>(gltf["nodes"].size());
                gltf["nodes"].push_back({{"children", Json::array()}});
                gltf["nodes"][0]["children"].push_back(node);
                layerNodes[layer] = node;
            }
            // Layer, mid and uuid belong to the feature, so they are copied to each of its
            // polygons before the room is moved into the list.
            for (Room& room : parts) {
                room.layer = layer;
                room.mid = mid;
                room.uuid = uuid;
                rooms.push_back(std::move(room));
            }
            break;
        }
        case FLAT_POI: {
            if (!hasCoordinates || !Present(properties, "name_full")) {
                Error("Failed to fetch GEOJSON_ITEM_POI: null element");
                break;
            }
            const Json& position = geometry["coordinates"];
            pois.push_back({{Number(Element(position, 0)), Number(Element(position, 1))},
                            String(properties["name_full"])});
            break;
        }
        case FLAT_GRAPH_NODE: {
            if (!hasCoordinates || !Present(properties, "mid")) {
                Error("Failed to fetch GEOJSON_ITEM_GNODE: null element");
                break;
            }
            const Json& position = geometry["coordinates"];
            // The size before the push is the index the new node will have. If a uuid occurs
            // twice, edges join to the later node, though both are still drawn as points.
            graphNodeIndex[String(Member(properties, "uuid"))] =
                    static_cast<std::uint32_t>(graphNodes.size());
            graphNodes.push_back({Number(Element(position, 0)), Number(Element(position, 1))});
            break;
        }
        case FLAT_GRAPH_EDGE:
            if (!Present(properties, "from") || !Present(properties, "to")) {
                Error("Failed to fetch GEOJSON_ITEM_GEDGE: null element");
                break;
            }
            edges.push_back({String(properties["from"]), String(properties["to"])});
            break;
        default: Warning("Unknown GEOJSON_ITEM type = " + std::to_string(kind)); break;
        }
    }

    // Layer names.
    std::map<std::int32_t, std::string> names;
    if (Present(root, "layerName")) {
        // The file maps names to indices and this turns it round. If two names share an index, the
        // one visited last wins.
        for (const auto& [name, index] : root["layerName"].items()) {
            names[Integer(index)] = name;
        }
    } else {
        // Without a table the layers that have a group node all get the same placeholder, so names
        // still have a first part.
        Warning("No name table for layers found. Please update Tessary.");
        for (const auto& [layer, node] : layerNodes) {
            names[layer] = "(Unknown)";
        }
    }
    const auto layerName = [&names](std::int32_t layer) {
        const auto found = names.find(layer);
        // A layer missing from an existing table gets an empty name, so its rooms are called "_"
        // followed by the uuid.
        return found != names.end() ? found->second : std::string();
    };
    for (const auto& [layer, node] : layerNodes) {
        gltf["nodes"][static_cast<std::size_t>(node)]["name"] = layerName(layer);
    }

    // Materials: POIs, graph, then one per layer in layer order.
    const float alpha = config.colorize ? config.matAlpha : 1.0f;
    Json& materials = gltf["materials"];
    // POI and graph materials must stay at 0 and 1, since the meshes below refer to them by those
    // numbers and the colouring loop starts at 2.
    materials = Json::array();
    Json poiMaterial = BaseMaterial(1.0f);
    poiMaterial["name"] = "mat_POI";
    materials.push_back(std::move(poiMaterial));
    Json graphMaterial = BaseMaterial(1.0f);
    graphMaterial["name"] = "mat_Graph";
    materials.push_back(std::move(graphMaterial));
    std::map<std::int32_t, int> layerMaterials;
    for (const auto& [layer, node] : layerNodes) {
        Json material = BaseMaterial(alpha);
        material["name"] = "mat_" + layerName(layer);
        // The size before the push is the index this material will have.
        layerMaterials[layer] = static_cast<int>(materials.size());
        materials.push_back(std::move(material));
    }
    const auto count = static_cast<int>(materials.size());
    for (int i = 2; i < count; ++i) {
        std::array<float, 3> rgb = LayerPaletteColor(i);
        if (!config.colorize) {
            // Spreads the layers evenly from 0.2 to just under 0.9. With two layers count is 4,
            // giving 0.2 and 1 * 0.7 / 2 + 0.2 = 0.55. The divisor cannot be 0, as the loop body
            // runs only when count is above 2.
            const float grey =
                    static_cast<float>(i - 2) * 0.7f / static_cast<float>(count - 2) + 0.2f;
            rgb = {grey, grey, grey};
        }
        Json& factor =
                materials[static_cast<std::size_t>(i)]["pbrMetallicRoughness"]["baseColorFactor"];
        // Only red, green and blue are replaced; the fourth factor keeps the alpha from
        // BaseMaterial.
        for (int c = 0; c < 3; ++c) {
            factor[static_cast<std::size_t>(c)] = FloatJson(rgb[static_cast<std::size_t>(c)]);
        }
    }

    if (config.outputGeom) {
        for (const Room& room : rooms) {
            // A room that yields no triangle has nothing to draw (an empty accessor is not glTF).
            if (room.vertices.empty() || room.triangles.empty()) {
                continue;
            }
            // The layer index sets the height: with a depthDiff of 0.5, layer 3 lies at depth 1.5
            // and layer 0 at 0.
            const int positions = AppendPositionAccessor(
                    document, room.vertices, static_cast<float>(room.layer) * config.depthDiff);
            const int indices = AppendIndexAccessor(document, room.triangles);
            // The lookup finds an existing entry, because a room is stored only after its layer
            // got a group node. Otherwise operator[] would insert 0 and attach the room to the
            // "Geometry" group.
            const int node =
                    AppendMeshNode(document, positions, indices, 4, layerNodes[room.layer]);
            const std::string name = layerName(room.layer) + "_" + room.uuid;
            gltf["nodes"][static_cast<std::size_t>(node)]["name"] = name;
            Json& mesh = gltf["meshes"].back();
            mesh["name"] = name;
            mesh["primitives"][0]["material"] = layerMaterials[room.layer];
        }
    }

    // POIs share one position accessor and one index buffer, yet each gets its own mesh and node
    // so that it can carry its own name.
    if (config.outputPOI && !pois.empty()) {
        std::vector<Geojson::Point2> points;
        std::vector<std::uint32_t> indices;
        for (std::size_t i = 0; i < pois.size(); ++i) {
            points.push_back(pois[i].position);
            indices.push_back(static_cast<std::uint32_t>(i));
        }
        const int positions = AppendPositionAccessor(document, points, 6.0f * config.depthDiff);
        const int shared = AppendIndexAccessor(document, indices);
        for (std::size_t i = 0; i < pois.size(); ++i) {
            const int node = AppendMeshNode(document, positions, shared, 0, 1);
            // Copied by value, as appending to the accessor array can move its elements. The copy
            // keeps the shared buffer view and narrows it to one index: for i = 2 the byte offset
            // is 8, which reads index 2 and so the third point.
            Json single = gltf["accessors"][static_cast<std::size_t>(shared)];
            single["byteOffset"] = static_cast<std::int64_t>(4 * i);
            single["count"] = 1;
            const int own = AppendAccessor(document, std::move(single));
            Json& mesh = gltf["meshes"].back();
            // Replaces the shared index accessor set by AppendMeshNode; left in place, it would
            // make each POI mesh draw the whole set.
            mesh["primitives"][0]["indices"] = own;
            mesh["primitives"][0]["material"] = 0;
            mesh["name"] = pois[i].name;
            gltf["nodes"][static_cast<std::size_t>(node)]["name"] = pois[i].name;
        }
    }

    // Edges draw from the graph nodes' positions, so without graph nodes the edges are left out as
    // well, with no warning for them.
    if (config.outputGraph && !graphNodes.empty()) {
        const int positions = AppendPositionAccessor(document, graphNodes, 7.0f * config.depthDiff);
        std::vector<std::uint32_t> nodeIndices(graphNodes.size());
        for (std::size_t i = 0; i < nodeIndices.size(); ++i) {
            nodeIndices[i] = static_cast<std::uint32_t>(i);
        }
        std::vector<std::uint32_t> edgeIndices;
        for (const Edge& edge : edges) {
            const auto from = graphNodeIndex.find(edge.from);
            const auto to = graphNodeIndex.find(edge.to);
            if (from == graphNodeIndex.end() || to == graphNodeIndex.end()) {
                // Joining a dangling end to some other node would draw an edge that does not exist.
                Warning("Graph edge " + edge.from + " -> " + edge.to +
                        " names no graph node, not added to .glb");
                continue;
            }
            // Two entries make one line. An edge from node 0 to node 2 adds 0, 2, and both ends
            // are pushed together so that the pairs stay in step.
            edgeIndices.push_back(from->second);
            edgeIndices.push_back(to->second);
        }
        // The nodes as points under group 2, the edges as lines under group 3, both in mat_Graph.
        const auto appendGraphMesh = [&](const std::vector<std::uint32_t>& indices, int mode,
                                         int group, const char* name) {
            const int node = AppendMeshNode(document, positions,
                                            AppendIndexAccessor(document, indices), mode, group);
            gltf["nodes"][static_cast<std::size_t>(node)]["name"] = std::string(name) + "_Node";
            gltf["meshes"].back()["name"] = std::string(name) + "_Mesh";
            gltf["meshes"].back()["primitives"][0]["material"] = 1;
        };
        appendGraphMesh(nodeIndices, 0, 2, "GraphNode");
        // When no edge resolved, nothing is written, because an accessor with a count of 0 is not
        // valid glTF. Group 3 then stays without children.
        if (!edgeIndices.empty()) {
            appendGraphMesh(edgeIndices, 1, 3, "GraphEdge");
        }
    }

    // Set once the last bytes are in; a section that appends data after this line would leave the
    // length too small.
    gltf["buffers"][0]["byteLength"] = static_cast<std::int64_t>(document.buffer.size());
    // Groups that received nothing stay in the node list, since the scene names all four by index;
    // they just lose the empty array.
    for (int node = 0; node < 4; ++node) {
        PruneEmptyChildren(document, node);
    }
    // A layer whose rooms were not drawn, for lack of triangles or because outputGeom is off,
    // keeps its named node without children.
    for (const auto& [layer, node] : layerNodes) {
        PruneEmptyChildren(document, node);
    }
    PruneEmptyMembers(document);
}

} // namespace g2g
