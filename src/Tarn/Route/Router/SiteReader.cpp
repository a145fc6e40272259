// The two JSON entry points of the site: a site document (areas under "layers", joints under
// "connections") and the JSON of a project file.

#include "Tarn/Route/Router/Site.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Route/Router/JsonFields.h"

#include <map>

namespace Router {

namespace {

using AreaMap = std::map<std::string, std::unique_ptr<Area>>;
using JointMap = std::map<std::string, std::vector<Edge>>;

// Tells which maps a layer's outlines go into: checkRegion for regions, checkLOS for obstacles. A
// layer with neither is passed over.
struct LayerEntry {
    bool checkRegion = false;
    bool checkLOS = false;
};

// The first appendix of that type wins. Null covers both a missing list and a list without a
// match; the pointer refers into the object and lives as long as it does.
const nlohmann::json* FirstOfType(const nlohmann::json& object, const char* type) {
    auto it = object.find("appendices");
    if (it == object.end() || !it->is_array()) return nullptr;
    for (const auto& appendix : *it) {
        if (appendix.is_object() && appendix.value("type", std::string()) == type) return &appendix;
    }
    return nullptr;
}

const nlohmann::json* LayerNamed(const nlohmann::json& stage, const std::string& layerName) {
    auto it = stage.find("layers");
    if (it == stage.end() || !it->is_array()) return nullptr;
    for (const auto& layer : *it) {
        if (layer.is_object() && layer.value("name", std::string()) == layerName) return &layer;
    }
    return nullptr;
}

// An item without a type gives −1, which matches neither the node nor the edge passes of
// readProject.
int ItemType(const nlohmann::json& item) {
    auto it = item.find("itemType");
    return it == item.end() ? -1 : it->get<int>();
}

// Returns a reference, so the empty fallback is static; a local one would be gone before the
// caller's loop began.
const nlohmann::json& Items(const nlohmann::json& layer) {
    static const nlohmann::json none = nlohmann::json::array();
    auto it = layer.find("items");
    return it == layer.end() ? none : *it;
}

} // namespace

// Both readers end here, after parsing has succeeded, so a failed read never reaches the members.
// The fresh graph stays empty until rebuild().
void Site::replaceContent(std::map<std::string, std::unique_ptr<Area>> newAreas,
                          std::map<std::string, std::vector<Edge>> newJoints) {
    // The old joints and graphs refer to the old areas' nodes: they all go together.
    route = std::make_unique<Graph>();
    search.graph = route.get();
    searchCache.clear();
    joints = std::move(newJoints);
    // Moving the map moves the owning pointers, not the areas, so the node addresses held by the
    // new joints stay valid.
    areas = std::move(newAreas);
    // Tells owners of cached results that the nodes they point at are gone.
    ++mGeneration;
}

// Builds areas and joints in local maps and swaps them in at the end. A missing "layers", or a
// connection without "edges", throws and fails the whole read, while a connection edge with an
// unknown node is just skipped.
bool Site::readLayers(const nlohmann::json& document) {
    AreaMap newAreas;
    JointMap newJoints;
    try {
        for (const auto& [key, value] : document.at("layers").items()) {
            auto area = std::make_unique<Area>(key);
            // The area has logged its own warning by now; the local maps are dropped and the site
            // is left as it was.
            if (!area->read(value)) return false;
            newAreas[key] = std::move(area);
        }
        // Resolves a full node name such as "hall:12" by looking for area "hall" and then for the
        // whole name inside it. It is used after all areas are read, as a connection may link any
        // two of them.
        auto nodeNamed = [&](const std::string& nodeName) -> Node* {
            auto it = newAreas.find(AreaNameOf(nodeName));
            return it == newAreas.end() ? nullptr : it->second->findNode(nodeName);
        };
        auto connections = document.find("connections");
        if (connections != document.end()) {
            for (const auto& connection : *connections) {
                std::vector<Edge> list;
                for (const auto& object : connection.at("edges")) {
                    Edge edge;
                    edge.name = StringOr(object, "link_id");
                    edge.read(object);
                    const std::string from = StringOr(object, "snode");
                    const std::string to = StringOr(object, "enode");
                    edge.snode = nodeNamed(from);
                    edge.enode = nodeNamed(to);
                    if (!edge.snode || !edge.enode) {
                        Tarn::Logger::Instance().Log(
                                Tarn::LogLevel::Warning,
                                "Router::Site::readLayers() -> connection edge {} names a missing node, snode : {}, enode : {}",
                                edge.name, from, to);
                        continue;
                    }
                    list.push_back(edge);
                }
                // A later connection with the same id replaces the earlier list. If all its edges
                // were skipped, an empty list is stored.
                newJoints[StringOr(connection, "id")] = std::move(list);
            }
        }
    } catch (const std::exception& e) {
        Tarn::Logger::Instance().Log(Tarn::LogLevel::Warning, "Router::Site::readLayers() -> {}",
                                     e.what());
        return false;
    }
    replaceContent(std::move(newAreas), std::move(newJoints));
    return true;
}

// Works in passes: path configs first, then each stage with its nodes, edges and outlines, and
// finally the joints. The order matters, because edges need the nodes of their stage and joints
// the nodes of all stages.
bool Site::readProject(const nlohmann::json& project) {
    AreaMap newAreas;
    JointMap newJoints;
    try {
        std::map<std::string, PathConfig> configs;
        // Filled under the same ids as configs: for each config, the layers whose outlines it
        // uses.
        std::map<std::string, std::map<std::string, LayerEntry>> layersOf;
        std::string selected;
        if (const nlohmann::json* appendix = FirstOfType(project, "AppendixARProject")) {
            selected = StringOr(*appendix, "pathFinderConfig");
            if (auto list = appendix->find("pathFinderConfigs"); list != appendix->end()) {
                for (const auto& object : *list) {
                    const std::string id = StringOr(object, "uuid");
                    PathConfig config;
                    config.read(object);
                    configs[id] = config;
                    auto& entries = layersOf[id];
                    // When a uuid comes up twice, the later config replaces the earlier one, so
                    // its layers must go as well.
                    entries.clear();
                    if (auto layers = object.find("layers"); layers != object.end()) {
                        for (const auto& entry : *layers) {
                            entries[StringOr(entry, "layer")] = {entry.value("checkRegion", false),
                                                                 entry.value("checkLOS", false)};
                        }
                    }
                }
            }
        }

        static const nlohmann::json noStages = nlohmann::json::array();
        auto stagesIt = project.find("stages");
        const nlohmann::json& stages = stagesIt == project.end() ? noStages : *stagesIt;
        // Spans all stages, because a joint names its target by bare id without the stage. If two
        // stages use the same id, the one read later is the target.
        std::map<std::string, Node*> nodesById;

        for (const auto& stage : stages) {
            const std::string stageName = StringOr(stage, "name");
            auto owned = std::make_unique<Area>(stageName);
            Area& area = *owned;
            if (auto earlier = newAreas.find(stageName); earlier != newAreas.end()) {
                // A later stage of the same name replaces the area; forget the nodes it held.
                std::erase_if(nodesById, [&](const auto& entry) {
                    return earlier->second->findNode(entry.second->name) == entry.second;
                });
            }
            // On a repeated name this destroys the earlier area with its nodes, so the pointers
            // must have been erased from nodesById before.
            newAreas[stageName] = std::move(owned);
            const nlohmann::json* routeLayer = LayerNamed(stage, "Route");
            // The stage stays as an area without nodes; its config and outlines are not read
            // either.
            if (!routeLayer) continue;

            // Nodes are made in a pass of their own, so an edge may stand before its nodes in the
            // item list.
            for (const auto& item : Items(*routeLayer)) {
                if (ItemType(item) != 7) continue;
                const std::string id = StringOr(item, "uuid");
                Node* node = area.newNode(stageName + ":" + id);
                // The answer is null when the name is taken: the first node of that id stays, in
                // the area and in nodesById.
                if (!node) {
                    Tarn::Logger::Instance().Log(
                            Tarn::LogLevel::Warning,
                            "Router::Site::readProject() -> duplicate node id skipped, stage : {}, id : {}",
                            stageName, id);
                    continue;
                }
                if (auto it = item.find("position"); it != item.end()) node->pos = ReadPoint(*it);
                node->nodeType = item.value("transitType", 0);
                const float w = item.value("weight", 0.0f);
                // Unlike WeightFactor, this keeps 0 as 0; 3 stays 3 and −1 becomes 0.5.
                node->weight = w >= 0.0f ? w : 1.0f / (1.0f - w);
                nodesById[id] = node;
            }
            for (const auto& item : Items(*routeLayer)) {
                if (ItemType(item) != 8) continue;
                const std::string id = StringOr(item, "uuid");
                const std::string from = StringOr(item, "link.from");
                const std::string to = StringOr(item, "link.to");
                // Both weights are required: a missing or short list throws and fails the whole
                // read, even for an edge that would be skipped below.
                const nlohmann::json& weights = item.at("link.weights");
                const float w0 = weights.at(0).get<float>();
                const float w1 = weights.at(1).get<float>();
                Node* snode = area.findNode(stageName + ":" + from);
                Node* enode = area.findNode(stageName + ":" + to);
                if (!snode || !enode) {
                    Tarn::Logger::Instance().Log(
                            Tarn::LogLevel::Warning,
                            "Router::Site::readProject() -> edge {} names a missing node, from : {}, to : {}",
                            id, from, to);
                    continue;
                }
                // The edge is made after both ends are known, so a skipped item leaves no
                // half-filled edge in the area.
                Edge* edge = area.newEdge(stageName + ":" + id);
                edge->snode = snode;
                edge->enode = enode;
                edge->linkType = item.value("transitType", 0);
                // The length is the straight 3-D distance between the nodes, so their positions
                // must have been read by now.
                edge->length = Distance(enode->pos, snode->pos);
                // The factors are stored already converted. Applying WeightFactor again in the
                // rebuild changes nothing, since a positive value maps to itself: −1 gives 0.5,
                // and 0.5 stays 0.5.
                edge->weight = WeightFactor(w0);
                edge->weight_1 = WeightFactor(w1);
            }

            const nlohmann::json* stageAppendix = FirstOfType(stage, "AppendixARStage");
            // Without a stage appendix or any config the area keeps the default options and has no
            // outlines.
            if (!stageAppendix || configs.empty()) continue;
            std::string id = StringOr(*stageAppendix, "pathFinderConfig");
            // The stage's own choice goes before the project-wide one.
            if (id.empty()) id = selected;
            if (id.empty()) continue;
            auto config = configs.find(id);
            // An id without a config gives the defaults, all flags off; layersOf then yields an
            // empty entry, so the loop below adds no outlines.
            area.pathConfig = config == configs.end() ? PathConfig() : config->second;
            for (const auto& [layerName, entry] : layersOf[id]) {
                const nlohmann::json* layer = LayerNamed(stage, layerName);
                if (!layer || !(entry.checkLOS || entry.checkRegion)) continue;
                for (const auto& item : Items(*layer)) {
                    auto vertices = item.find("vertices");
                    if (vertices == item.end()) continue; // not an outline
                    // Treats the last vertex as a repeat of the first, and an outline of fewer
                    // than four vertices is taken as it is. The shift of 0.01 goes outwards or
                    // inwards by the winding; heights become 0, which the plan tests ignore.
                    const Polygon outline = OffsetPolygon(ReadPolygon(*vertices), 0.01f);
                    const std::string itemId = StringOr(item, "uuid");
                    // One outline may go into both maps. A further item with the same uuid
                    // overwrites the earlier outline.
                    if (entry.checkLOS) area.obstacles[itemId] = outline;
                    if (entry.checkRegion) area.regions[itemId] = outline;
                }
            }
        }

        // Joints wait for a second pass over the stages because a target may belong to a stage
        // that comes later.
        for (const auto& stage : stages) {
            const std::string stageName = StringOr(stage, "name");
            const nlohmann::json* routeLayer = LayerNamed(stage, "Route");
            if (!routeLayer) continue;
            // With a repeated stage name this is the last area of that name, the one that was
            // kept.
            Area& area = *newAreas.at(stageName);
            for (const auto& item : Items(*routeLayer)) {
                if (ItemType(item) != 7) continue;
                auto list = item.find("joints");
                if (list == item.end() || list->empty()) continue;
                Node* snode = area.findNode(stageName + ":" + StringOr(item, "uuid"));
                for (const auto& entry : *list) {
                    Edge joint;
                    joint.snode = snode;
                    // An entry is an array of target id and weight. An unknown target gives a null
                    // enode; the joint is stored all the same, and Site::rebuild() skips it.
                    auto other = nodesById.find(entry.at(0).get<std::string>());
                    joint.enode = other == nodesById.end() ? nullptr : other->second;
                    // The type comes from the item that lists the joints, so they all share it.
                    joint.linkType = item.value("transitType", 0);
                    joint.weight = entry.at(1).get<float>();
                    // The entry gives a weight for the way out; the way back gets 0, and
                    // Site::rebuild() reads just weight.
                    joint.weight_1 = 0.0f;
                    joint.length = 0.0f;
                    newJoints[stageName].push_back(joint);
                }
            }
        }
    } catch (const std::exception& e) {
        // Any throw above lands here with the members untouched; the half-built areas and joints
        // die with the locals.
        Tarn::Logger::Instance().Log(Tarn::LogLevel::Warning, "Router::Site::readProject() -> {}",
                                     e.what());
        return false;
    }
    replaceContent(std::move(newAreas), std::move(newJoints));
    return true;
}

} // namespace Router
