/*
 * Turns a project into comparable text, builds the project that command tests start from, and
 * drives undo and redo. A dump first maps scene nodes and plan objects to labels, then walks down
 * from the root group through stages and layers to items, appending to one string, with the assets
 * last. The fixture wires its objects together directly instead of through commands, and resets
 * the pending flags as its final step, so flags seen in a later dump were set after the setup.
 */
#include "CommandTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI::Testing {

namespace {

using filament::math::double3;

// Adding 0.0 turns an exact negative zero into zero, and the text check catches small negatives
// that round to it: -0.00001 prints as "-0.0000" and comes back as "0.0000". Differences too small
// for four decimals don't show in a dump.
std::string Number(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.4f", value + 0.0);
    std::string text(buffer);
    return text == "-0.0000" ? "0.0000" : text;
}

std::string Point(const double3& p) {
    return "(" + Number(p.x) + "," + Number(p.y) + "," + Number(p.z) + ")";
}

// Good for one dump: the label maps are filled once at construction, and Run() appends to mOut
// without clearing it.
class Dumper {
public:
    // The maps have to be complete before the walk, because a line can name an object whose own
    // line comes later or that sits in another layer.
    Dumper(Project& project, bool withFlags) : mProject(project), mWithFlags(withFlags) {
        // Names for every registered object, its scene node and its plan object.
        for (const auto& entry : project.changes.ByType()) {
            for (Statable* object : entry.second) {
                Identifiable* identifiable = object->asIdentifiable();
                // Labels need a kind and an id, so objects without an identity are passed over.
                if (identifiable == nullptr) continue;
                const std::string label = Label(identifiable);
                if (Item* item = identifiable->asItem()) {
                    if (item->node() != nullptr) mNodes[item->node()] = label;
                    if (item->planObject() != nullptr) mPlan[item->planObject()] = label;
                }
            }
        }
    }

    std::string Run() {
        // The root has no container, so its line reads "in - @0".
        if (mProject.root != nullptr) Groupable(mProject.root, nullptr, 0);
        // Assets keep their list order and print their index, so a reordering changes the dump.
        for (std::size_t i = 0; i < mProject.assets.size(); ++i) {
            Asset* asset = mProject.assets[i];
            mOut += "asset " + Label(asset) + " @" + std::to_string(i) + Common(asset) + "\n";
        }
        return mOut;
    }

private:
    // Built from kind and id, not from the object's name, so a rename alone leaves the label as it
    // was.
    static std::string Label(const Identifiable* object) {
        if (object == nullptr) return "-";
        return std::string(object->kindName()) + "#" + std::to_string(object->GetId());
    }

    // Tells "no node" ("-") from "a node that no registered item owns" ("?"). The pointer serves
    // only as a lookup key and is not printed, since addresses differ between runs.
    std::string NodeLabel(const Node* node) const {
        if (node == nullptr) return "-";
        auto found = mNodes.find(node);
        return found != mNodes.end() ? found->second : "?";
    }

    std::string PlanLabel(const Plan::Object* object) const {
        if (object == nullptr) return "-";
        auto found = mPlan.find(object);
        return found != mPlan.end() ? found->second : "?";
    }

    // Bit 31 of the state is printed separately as hidden and also stays in the state number:
    // 2147483649 gives hidden=1 and state=2147483649.
    std::string Common(Identifiable* object) const {
        std::string text = " hidden=" + std::to_string(object->state >> 31) +
                           " state=" + std::to_string(object->state);
        // Without the flags, two documents with equal content but different pending changes give
        // the same text.
        if (mWithFlags) {
            text += " flags=" + std::to_string(static_cast<std::uint32_t>(object->pending));
        }
        if (Item* item = object->asItem(); item != nullptr && item->node() != nullptr) {
            text += " node-parent=" + NodeLabel(item->node()->getParent());
            // The fourth column of the transform holds the translation.
            text += " at=" + Point(item->node()->getTransform()[3].xyz);
            text += " node-hidden=" + std::to_string(item->node()->isHidden());
        }
        return text;
    }

    // Prints both the container whose list holds the object and the link the object itself stores.
    // If a command updates only one side, "in" and "parent-link" disagree in the dump.
    void Groupable(StageGroupable* node, StageGroup* parent, std::size_t index) {
        mOut += std::string(mDepth, ' ') + Label(node) + " in " + Label(parent) + " @" +
                std::to_string(index) + " parent-link=" + Label(node->stageGroup) + Common(node) +
                "\n";
        // One space of indent per level: root 0, a stage directly under it 1, its layers 2, their
        // items 3. Each increment needs its matching decrement, or later siblings shift.
        ++mDepth;
        if (StageGroup* group = node->asStageGroup()) {
            for (std::size_t i = 0; i < group->children.size(); ++i) {
                Groupable(group->children[i], group, i);
            }
        } else if (Stage* stage = node->asStage()) {
            for (std::size_t i = 0; i < stage->layers.size(); ++i) {
                LayerLine(stage->layers[i], stage, i);
            }
        }
        --mDepth;
    }

    void LayerLine(Layer* layer, Stage* stage, std::size_t index) {
        mOut += std::string(mDepth, ' ') + Label(layer) + " in " + Label(stage) + " @" +
                std::to_string(index) + " stage-link=" + Label(layer->stage) + Common(layer) + "\n";
        ++mDepth;
        for (std::size_t i = 0; i < layer->items.size(); ++i) {
            ItemLine(layer->items[i], layer, i);
        }
        --mDepth;
    }

    // Every item gets the common part; the branches below add details for geometry, POI, graph
    // node and graph edge items. Other kinds, such as models, end after the common part.
    void ItemLine(Item* item, Layer* layer, std::size_t index) {
        std::string line = std::string(mDepth, ' ') + Label(item) + " in " + Label(layer) + " @" +
                           std::to_string(index) + " layer-link=" + Label(item->GetParent()) +
                           Common(item);
        if (GeometryItem* geometry = item->asGeometryItem()) {
            const Plan::Shape* shape = geometry->GetPlanShape();
            // Only the low four bits of the flags go into the text as the kind; the other bits are
            // left out.
            line += " kind=" + std::to_string(shape->flags & 0xF) + " vertices=";
            for (const double3& vertex : shape->data.vertices) line += Point(vertex);
            line += " segments=";
            for (const auto& segment : shape->data.segments) {
                line += "[" + std::to_string(segment.offset) + "+" + std::to_string(segment.count) +
                        " " + std::to_string(segment.kind) + " " + std::to_string(segment.parent) +
                        "]";
            }
            // Links stay in stored order, so their order counts in a comparison, unlike the sorted
            // sets below.
            line += " links=";
            for (const Plan::Object* link : shape->links) line += PlanLabel(link) + ",";
            // Labels are collected and sorted as text, so the set's own iteration order can't
            // affect the dump. A geometry with no entry in the link table gets an empty list.
            std::vector<std::string> dependents;
            if (const ItemLinkTable::LinkSet* set = mProject.links.Find(geometry)) {
                for (const Identifiable* dependent : *set) dependents.push_back(Label(dependent));
            }
            std::sort(dependents.begin(), dependents.end());
            line += " dependents=";
            for (const std::string& name : dependents) line += name + ",";
        } else if (POIItem* poi = item->asPOIItem()) {
            line += " geometry=" + Label(poi->geometry) + " point=" + Point(poi->GetLabel()->point);
        } else if (GraphNodeItem* node = item->asGraphNodeItem()) {
            line += " geometry=" + Label(node->geometry) +
                    " point=" + Point(node->GetPlanNode()->point);
            std::vector<std::string> edges;
            for (const GraphEdgeItem* edge : node->edges) edges.push_back(Label(edge));
            std::sort(edges.begin(), edges.end());
            line += " edges=";
            for (const std::string& name : edges) line += name + ",";
            std::vector<std::string> joints;
            for (const auto& joint : node->joints) {
                // The weight is part of the sorted text, so a changed weight shows even when the
                // joined nodes stay the same.
                joints.push_back(Label(joint.first) + ":" + Number(joint.second));
            }
            std::sort(joints.begin(), joints.end());
            line += " joints=";
            for (const std::string& name : joints) line += name + ",";
        } else if (GraphEdgeItem* edge = item->asGraphEdgeItem()) {
            line += " from=" + Label(edge->from) + " to=" + Label(edge->to);
        }
        mOut += line + "\n";
    }

    Project& mProject;
    bool mWithFlags;
    std::map<const Node*, std::string> mNodes;
    std::map<const Plan::Object*, std::string> mPlan;
    std::string mOut;
    std::size_t mDepth = 0;
};

} // namespace

std::string DumpDocument(Project& project, bool withChangeFlags) {
    return Dumper(project, withChangeFlags).Run();
}

// Resets only the pending flags; the state word, with its hidden bit, is left alone.
void ClearChangeFlags(Project& project) {
    for (const auto& entry : project.changes.ByType()) {
        for (Statable* object : entry.second) object->pending = 0u;
    }
}

CommandFixture::CommandFixture() {
    // The base fixture's stage and layer serve as S1 and L1; everything else is created here.
    s1 = stage;
    l1 = layer;
    l2 = AddLayer(s1, "L2");
    ga = AddGroup(root, "GA");
    s2 = AddStage(ga, "S2");
    l3 = AddLayer(s2, "L3");
    gb = AddGroup(root, "GB");

    m1 = AddTo<ModelItem>(l1, "M1");
    m2 = AddTo<ModelItem>(l1, "M2");
    g1 = AddSquare(l1, "G1", 0.0, 0.0);
    p1 = AddTo<POIItem>(l1, "P1");
    // G1 spans x 0 to 10 and z 0 to -10, which puts P1 at its centre and N1 near a corner. N2, at
    // x 20, lies outside and gets no geometry.
    p1->GetLabel()->point = {5.0, 0.0, -5.0};
    p1->SetGeometry(g1);
    n1 = AddTo<GraphNodeItem>(l1, "N1");
    n1->GetPlanNode()->point = {1.0, 0.0, -1.0};
    n1->SetGeometry(g1);
    n2 = AddTo<GraphNodeItem>(l1, "N2");
    n2->GetPlanNode()->point = {20.0, 0.0, -1.0};
    e1 = AddEdge(l1, "E1", n1, n2);
    // The two directions carry different weights, so swapping them would change the dump.
    n1->joints.insert({n2, 2.0f});
    n2->joints.insert({n1, 3.0f});

    m3 = AddTo<ModelItem>(l2, "M3");
    m3->setPosition(double3{4.0, 0.0, 4.0});
    n3 = AddTo<GraphNodeItem>(l2, "N3");
    n3->GetPlanNode()->point = {30.0, 0.0, -1.0};
    // E2 belongs to L2 but starts at N2 in L1, which gives the tests an edge that crosses layers.
    e2 = AddEdge(l2, "E2", n2, n3);
    g2 = AddSquare(l2, "G2", 20.0, 0.0);

    m4 = AddTo<ModelItem>(l3, "M4");

    a1 = Project::CreateItem<Asset>(project, "A1");
    a2 = Project::CreateItem<Asset>(project, "A2");
    project->assets = {a1, a2};
    // Has to stay last, so that no flag raised by the setup above is left for a test to see.
    ClearChangeFlags(*project);
}

// Sets all three links a layer needs: its stage pointer, its place in the stage's list and its
// scene node's parent. Leaving one out would make the starting document inconsistent.
Layer* CommandFixture::AddLayer(Stage* target, const std::string& name) {
    Layer* created = Project::CreateItem<Layer>(project, name);
    created->stage = target;
    target->layers.push_back(created);
    created->node()->setParent(target->node());
    return created;
}

Stage* CommandFixture::AddStage(StageGroup* group, const std::string& name) {
    Stage* created = Project::CreateItem<Stage>(project, name);
    created->stageGroup = group;
    group->children.push_back(created);
    created->node()->setParent(group->node());
    return created;
}

StageGroup* CommandFixture::AddGroup(StageGroup* group, const std::string& name) {
    StageGroup* created = Project::CreateItem<StageGroup>(project, name);
    created->stageGroup = group;
    group->children.push_back(created);
    created->node()->setParent(group->node());
    return created;
}

// The given point is one corner; the square extends 10 along x and 10 towards negative z. G2, at
// (20, 0), gets the corners (20,0,0), (30,0,0), (30,0,-10) and (20,0,-10).
GeometryItem* CommandFixture::AddSquare(Layer* target, const std::string& name, double x,
                                        double z) {
    auto* geometry = AddTo<GeometryItem>(target, name);
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*geometry);
    data.vertices = {{x, 0, z}, {x + 10, 0, z}, {x + 10, 0, z - 10}, {x, 0, z - 10}};
    // One closed ring takes all four vertices; the first is not repeated at the end.
    Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
    // The vertices were written straight into the shape data, so the shape is marked as changed
    // before update() runs.
    geometry->GetPlanShape()->flags |= Tarn::Plan::Object::Changed;
    geometry->GetPlanShape()->update();
    return geometry;
}

// The edge knows its ends and both ends list the edge, so N2 ends up with E1 and E2 in its set.
GraphEdgeItem* CommandFixture::AddEdge(Layer* target, const std::string& name, GraphNodeItem* from,
                                       GraphNodeItem* to) {
    auto* edge = AddTo<GraphEdgeItem>(target, name);
    edge->from = from;
    edge->to = to;
    from->edges.insert(edge);
    to->edges.insert(edge);
    return edge;
}

// The request comes first and the flush after it, so a test can inspect the document as soon as
// this returns.
void Undo() {
    RequestUndo();
    CommandManager::Get().Flush();
}

void Redo() {
    RequestRedo();
    CommandManager::Get().Flush();
}

} // namespace Tarn::Studio::IntegrationUI::Testing
