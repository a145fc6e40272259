// Ten thousand random edits (commands, batches and merged drags) over a small project, interleaved
// with undo and redo through the history of 32 entries: after every undo or redo the document must
// equal, dump for dump, the state it had when that history position was first reached. Run it under
// the address and undefined-behaviour sanitizers too: entries dropped by the limit, by a new branch
// and by the final reset destroy the objects only they could bring back.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include <math/mat4.h>

#include "CommandTestSupport.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkGeometry.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkOrUnlinkJoint.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeMerge.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemMove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerMerge.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPOILinkGeometry.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTransformMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslateMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeConfirmOrCancel.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeEdgeTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexAdd.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupUngroup.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableMove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableReorder.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;

namespace {

/// What is present in the document now, found by walking it from the root.
struct Present {
    std::vector<StageGroup*> groups; // the root first
    std::vector<Stage*> stages;
    std::vector<Layer*> layers;
    std::vector<Item*> items;
    std::vector<GeometryItem*> geometries;
    std::vector<GraphNodeItem*> nodes;
    std::vector<POIItem*> pois;

    explicit Present(StageGroup* root) { Walk(root); }

    // Visits depth first and lists a group before its children, so when the walk starts at a
    // group, groups[0] is that group. StageEdit counts on this to leave the root out. The lists
    // hold plain pointers and describe the tree only as it was during the walk, so a fresh Present
    // is needed for each edit.
    void Walk(StageGroupable* node) {
        if (StageGroup* group = node->asStageGroup()) {
            groups.push_back(group);
            for (StageGroupable* child : group->children) Walk(child);
        } else if (Stage* stage = node->asStage()) {
            stages.push_back(stage);
            for (Layer* layer : stage->layers) {
                layers.push_back(layer);
                for (Item* item : layer->items) {
                    items.push_back(item);
                    if (auto* g = item->asGeometryItem()) geometries.push_back(g);
                    if (auto* n = item->asGraphNodeItem()) nodes.push_back(n);
                    if (auto* p = item->asPOIItem()) pois.push_back(p);
                }
            }
        }
    }
    // Compares addresses without dereferencing the argument, so it can be asked about an item that
    // is not in the document.
    bool Has(const Item* item) const {
        return std::find(items.begin(), items.end(), item) != items.end();
    }
};

// Makes edits in two ways. Most go through Queue, which hands the manager a command still to be
// carried out. The others (Drag, VertexEdit and the edge case in Edit) change the document first
// and push the command as Applied, so that the change is recorded but not made twice. A method
// that returns false must have changed nothing and pushed nothing, because the test then keeps its
// recorded states as they are.
class RandomEditor {
public:
    RandomEditor(CommandFixture& fixture, unsigned seed) : f(fixture), rng(seed) {}

    // Gives an index from 0 to count - 1. The count must not be zero: count - 1 would wrap round
    // to the largest size_t and the result would index far out of range. Callers therefore test
    // for an empty list first or add one to the size.
    std::size_t Pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
    }
    // Null stands for an empty list, so callers test the result instead of the list's size.
    template <class T> T* PickFrom(const std::vector<T*>& list) {
        return list.empty() ? nullptr : list[Pick(list.size())];
    }
    // Pick(100) gives 0 to 99, so Chance(20) is true for the 20 values 0 to 19.
    bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }
    // Gives one of nine values from -2 to 2 in steps of 0.5: a pick of 0 gives -2, 4 gives 0 and 7
    // gives 1.5. Such values are exact in both float and double, so adding a few of them brings in
    // no rounding that would show up in a dump.
    double Half() { return (static_cast<double>(Pick(9)) - 4.0) * 0.5; }

    /// Makes one random edit through the main manager and flushes; false when none fitted.
    bool Edit() {
        // Taken anew on every call, since the previous edit, undo or redo may have removed or
        // destroyed objects that an older snapshot still points to.
        Present now(f.root);
        switch (Pick(16)) {
        case 0: return AddItem(now);
        case 1: return RemoveItem(now);
        case 2: {
            Item* item = PickFrom(now.items);
            Layer* target = PickFrom(now.layers);
            if (item == nullptr || target == nullptr) return false;
            // The index can lie one beyond the append position: with 3 items in the target it runs
            // from 0 to 4. The target may also be the layer the item is already in.
            Queue<CommandItemMove>(f.project, item, target, Pick(target->items.size() + 2));
            return true;
        }
        case 3: {
            Layer* layer = PickFrom(now.layers);
            if (layer == nullptr || layer->items.empty()) return false;
            const std::size_t from = Pick(layer->items.size());
            // The destination runs from 0 to the item count inclusive, so it covers the item's own
            // place as well as the position behind the last item.
            Queue<CommandItemReorder>(f.project, layer, layer->items[from], from,
                                      Pick(layer->items.size() + 1));
            return true;
        }
        case 4: return Drag(now);
        case 5: {
            Item* item = PickFrom(now.items);
            if (item == nullptr || item->node() == nullptr) return false;
            // The command takes the old transform along with the new one, so the old one has to be
            // read here, before the flush replaces it.
            Queue<CommandItemTransform>(item, item->transform(),
                                        mat4::translation(double3{Half(), Half(), Half()}));
            return true;
        }
        case 6: return LayerEdit(now);
        case 7: return StageEdit(now);
        case 8: return MergeNodes(now);
        case 9: return LinkEdit(now);
        case 10: {
            GraphNodeItem* a = PickFrom(now.nodes);
            GraphNodeItem* b = PickFrom(now.nodes);
            if (a == nullptr || b == nullptr || a == b) return false;
            // Only a node paired with itself is ruled out. Whether the two are already joined is
            // not checked, so linking a joined pair and unlinking an unjoined one both occur.
            if (Chance(50)) Queue<CommandGraphNodeLinkOrUnlinkJoint<0>>(a, b);
            else Queue<CommandGraphNodeLinkOrUnlinkJoint<1>>(a, b);
            return true;
        }
        case 11: return VertexEdit(now);
        case 12: {
            GeometryItem* g = PickFrom(now.geometries);
            // One call in 16 lands here and one in five of those goes on, so about one call in 80
            // queues this command when geometries are present.
            if (g == nullptr || !Chance(20)) return false;
            Queue<CommandPlanShapeConfirmOrCancel<1>>(g->GetPlanShape());
            return true;
        }
        case 13: {
            // The three picks are independent, so the array holds up to three entries and the same
            // object may appear twice. Items without a plan object are skipped.
            std::vector<Tarn::Plan::Object*> objects;
            for (int i = 0; i < 3; ++i) {
                if (Item* item = PickFrom(now.items); item && item->planObject())
                    objects.push_back(item->planObject());
            }
            if (objects.empty()) return false;
            // The command gets a pointer into a local vector that is gone when this case ends, so
            // an entry that stays in the history cannot go on using that pointer.
            Queue<CommandPlanObjectTranslateMultiple>(objects.data(), objects.size(),
                                                      double3{Half(), 0, Half()});
            return true;
        }
        case 14: {
            std::vector<Item*> items;
            for (int i = 0; i < 3; ++i) {
                if (Item* item = PickFrom(now.items); item && item->planObject())
                    items.push_back(item);
            }
            if (items.empty()) return false;
            // Either a quarter turn about the Y axis or a doubling along X and Z, each half of the
            // time.
            const mat4 quarter = Chance(50) ? mat4::rotation(M_PI / 2, double3{0, 1, 0})
                                            : mat4::scaling(double3{2, 1, 2});
            Queue<CommandPlanObjectTransformMultiple>(items.data(), items.size(), quarter,
                                                      static_cast<std::int32_t>(Pick(3)));
            return true;
        }
        default: {
            GeometryItem* g = PickFrom(now.geometries);
            if (g == nullptr || g->GetPlanShape()->data.segments.empty()) return false;
            const int edges = Tarn::ShapeData::edgeCount(g->GetPlanShape()->data);
            // An edge count of zero has to stop here, because Pick cannot choose from nothing.
            if (edges == 0) return false;
            const auto edge = static_cast<std::uint32_t>(Pick(edges));
            const double3 offset{Half(), 0, Half()};
            // The shape is moved before the push, with the same edge and offset that the command
            // records. Pushing it as Redo would move the edge a second time.
            Tarn::Plan::TranslatePickedVertices(*g->GetPlanShape(), static_cast<int>(edge), offset);
            Manager().Push<CommandPlanShapeEdgeTranslate>(CommandAction::Applied, g->GetPlanShape(),
                                                          offset, edge);
            Manager().Flush();
            return true;
        }
        }
    }

private:
    // For commands that have not yet taken effect: Redo asks the manager to carry the command out.
    // The flush completes it before the method returns, so the test can dump the document straight
    // after the edit.
    template <class T, class... Args> void Queue(Args&&... args) {
        Manager().Push<T>(CommandAction::Redo, std::forward<Args>(args)...);
        Manager().Flush();
    }

    bool AddItem(const Present& now) {
        Layer* layer = PickFrom(now.layers);
        if (layer == nullptr) return false;
        Item* item = nullptr;
        switch (Pick(4)) {
        case 0: item = Project::CreateItem<ModelItem>(f.project, "m"); break;
        case 1: {
            auto* g = Project::CreateItem<GeometryItem>(f.project, "g");
            Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*g);
            // The corner falls on a grid of 4 from -16 to 16. With x and z both 0 the triangle is
            // (0, 0, 0), (4, 0, 0), (4, 0, -4), stored as one closed ring of three vertices.
            const double x = Half() * 8, z = Half() * 8;
            data.vertices = {{x, 0, z}, {x + 4, 0, z}, {x + 4, 0, z - 4}};
            Tarn::ShapeData::addSegment(data, 3, Tarn::ShapeData::ClosedRing{});
            item = g;
            break;
        }
        case 2: {
            auto* n = Project::CreateItem<GraphNodeItem>(f.project, "n");
            n->GetPlanNode()->point = {Half() * 10, 0, Half() * 10};
            item = n;
            break;
        }
        default: {
            // An edge between two present nodes.
            GraphNodeItem* a = PickFrom(now.nodes);
            GraphNodeItem* b = PickFrom(now.nodes);
            // Leaves before the edge is created, so giving up here produces no item without an
            // owner. Both picks may be the same node, which gives an edge from a node to itself.
            if (a == nullptr || b == nullptr) return false;
            auto* e = Project::CreateItem<GraphEdgeItem>(f.project, "e");
            e->from = a;
            e->to = b;
            item = e;
        }
        }
        // Half of the additions name no position. The others use 0 up to the item count, where the
        // count itself means behind the last item.
        const std::uint64_t index = Chance(50) ? kUnknownIndex : Pick(layer->items.size() + 1);
        Queue<CommandItemAddOrRemove<0>>(f.project, layer, item, index);
        return true;
    }

    // Removes an item as the editor's remove helper does: what refers to it (joints, edges,
    // geometry links) is undone in the same batch, so nothing outside the history changes when
    // the removed item is destroyed later.
    void PushDetachments(Item* item, const Present& now) {
        if (auto* g = item->asGeometryItem()) {
            for (GraphNodeItem* n : now.nodes) {
                if (n->geometry == g)
                    Manager().Push<CommandGraphNodeLinkGeometry>(CommandAction::Redo, n, g,
                                                                 nullptr);
            }
            for (POIItem* p : now.pois) {
                if (p->geometry == g)
                    Manager().Push<CommandPOILinkGeometry>(CommandAction::Redo, p, g, nullptr);
            }
        }
        if (auto* n = item->asGraphNodeItem()) {
            std::vector<GraphNodeItem*> partners;
            // The partners are copied out first because unlinking changes n->joints. The second
            // loop then does not depend on when the manager carries the commands out.
            for (const auto& joint : n->joints) partners.push_back(joint.first);
            for (GraphNodeItem* partner : partners) {
                Manager().Push<CommandGraphNodeLinkOrUnlinkJoint<1>>(CommandAction::Redo, n,
                                                                     partner);
            }
            std::vector<GraphEdgeItem*> edges(n->edges.begin(), n->edges.end());
            // Sorting by id fixes the order in which the edges are removed, whatever order
            // n->edges yields them in, so that the same seed gives the same batch.
            std::sort(edges.begin(), edges.end(),
                      [](auto* a, auto* b) { return a->GetId() < b->GetId(); });
            for (GraphEdgeItem* edge : edges) {
                // An edge need not lie in the same layer as its node, so its own parent is passed.
                Manager().Push<CommandItemAddOrRemove<1>>(CommandAction::Redo, f.project,
                                                          edge->GetParent(), edge);
            }
            if (n->geometry != nullptr)
                Manager().Push<CommandGraphNodeLinkGeometry>(CommandAction::Redo, n, n->geometry,
                                                             nullptr);
        }
        if (auto* p = item->asPOIItem(); p != nullptr && p->geometry != nullptr) {
            Manager().Push<CommandPOILinkGeometry>(CommandAction::Redo, p, p->geometry, nullptr);
        }
    }

    bool RemoveItem(const Present& now) {
        Item* item = PickFrom(now.items);
        if (item == nullptr) return false;
        // The batch turns the detachments and the removal into one history entry. The test stores
        // one state per edit and asserts that the history is just as long, so separate entries
        // would fail there.
        Manager().BeginBatch("Remove");
        PushDetachments(item, now);
        Manager().Push<CommandItemAddOrRemove<1>>(CommandAction::Redo, f.project, item->GetParent(),
                                                  item);
        Manager().EndBatch();
        Manager().Flush();
        return true;
    }

    // Imitates a drag of one to five steps. The merge session lets the steps join into a single
    // history entry, although each is pushed and flushed by itself. One undo then has to take back
    // the whole drag: steps of 0.5, 1 and -2 along X are undone as one move of -0.5.
    bool Drag(const Present& now) {
        Item* item = PickFrom(now.items);
        if (item == nullptr) return false;
        Manager().OpenMergeSession();
        const std::size_t steps = 1 + Pick(5);
        for (std::size_t i = 0; i < steps; ++i) {
            const float3 offset{static_cast<float>(Half()), 0.0f, static_cast<float>(Half())};
            // The item is moved by the float offset widened to double, so what it travels is
            // exactly what the command records.
            item->translate(double3(offset));
            Manager().Push<CommandItemTranslate>(CommandAction::Applied, item, offset);
            Manager().Flush();
        }
        Manager().CloseMergeSession();
        Manager().Flush();
        return true;
    }

    // Layers and stages are removed only when nothing outside them refers into them.
    static bool SelfContained(const Layer* layer) {
        for (const Item* item : layer->items) {
            if (item->isGraphNodeItem() || item->isGraphEdgeItem() || item->isPOIItem())
                return false;
            const auto* g = item->asGeometryItem();
            if (g != nullptr && g->GetOwner()->links.Find(g) != nullptr &&
                !g->GetOwner()->links.Find(g)->empty())
                return false;
        }
        return true;
    }
    // Goes down through the groups to the layers, and a single layer that fails is enough to
    // refuse the whole subtree. Empty groups and stages pass.
    static bool SelfContained(const StageGroupable* node) {
        if (const StageGroup* group = node->asStageGroup()) {
            for (const StageGroupable* child : group->children) {
                if (!SelfContained(child)) return false;
            }
        } else if (const Stage* stage = node->asStage()) {
            for (const Layer* layer : stage->layers) {
                if (!SelfContained(layer)) return false;
            }
        }
        return true;
    }

    bool LayerEdit(const Present& now) {
        Stage* stage = PickFrom(now.stages);
        if (stage == nullptr) return false;
        switch (Pick(4)) {
        case 0:
            Queue<CommandLayerAddOrRemove<0>>(
                    f.project, stage, Project::CreateItem<Layer>(f.project, "l"), kUnknownIndex);
            return true;
        case 1: {
            // Besides an empty pick, this keeps a null layer away from SelfContained, which
            // dereferences its argument.
            if (stage->layers.empty()) return false;
            Layer* layer = PickFrom(stage->layers);
            if (!SelfContained(layer)) return false;
            Queue<CommandLayerAddOrRemove<1>>(f.project, stage, layer, kUnknownIndex);
            return true;
        }
        case 2: {
            if (stage->layers.empty()) return false;
            const std::size_t from = Pick(stage->layers.size());
            Queue<CommandLayerReorder>(stage, stage->layers[from], from,
                                       Pick(stage->layers.size() + 1));
            return true;
        }
        default: {
            // Both layers are drawn from the whole document, so they may belong to different
            // stages. The source needs no null test of its own: it comes from the same list and is
            // null only when the target is.
            Layer* target = PickFrom(now.layers);
            Layer* source = PickFrom(now.layers);
            if (target == nullptr || target == source) return false;
            Queue<CommandLayerMerge>(f.project, target, source);
            return true;
        }
        }
    }

    // Climbs from the node to the top and counts the node itself as contained. StageEdit uses this
    // to refuse moving a group into itself or into one of its descendants, which would cut the
    // branch off from the root and form a cycle.
    static bool Contains(const StageGroupable* ancestor, const StageGroupable* node) {
        for (; node != nullptr; node = node->stageGroup) {
            if (node == ancestor) return true;
        }
        return false;
    }

    bool StageEdit(const Present& now) {
        // Skips groups[0], the root, which has no parent group to be removed from or moved within.
        // The group picked below may be the root, and it is never null because the root is always
        // listed.
        std::vector<StageGroupable*> nodes(now.groups.begin() + 1, now.groups.end());
        nodes.insert(nodes.end(), now.stages.begin(), now.stages.end());
        StageGroup* group = PickFrom(now.groups);
        switch (Pick(5)) {
        case 0:
            if (Chance(50))
                Queue<CommandStageGroupableAddOrRemove<0>>(
                        Project::CreateItem<Stage>(f.project, "s"), group);
            else
                Queue<CommandStageGroupableAddOrRemove<0>>(
                        Project::CreateItem<StageGroup>(f.project, "g"), group);
            return true;
        case 1: {
            StageGroupable* node = PickFrom(nodes);
            if (node == nullptr || !SelfContained(node)) return false;
            Queue<CommandStageGroupableAddOrRemove<1>>(node, node->stageGroup);
            return true;
        }
        case 2: {
            StageGroupable* node = PickFrom(nodes);
            if (node == nullptr || Contains(node, group)) return false;
            // The snapshot reached the node through its parent's children, so the search finds it
            // and the index is valid.
            auto& siblings = node->stageGroup->children;
            const std::size_t at =
                    std::find(siblings.begin(), siblings.end(), node) - siblings.begin();
            // The draw goes from 0 to the child count plus one and is then cut to the count. With
            // 3 children the draws 0 to 4 give 0, 1, 2, 3, 3, so appending comes up twice as often
            // as any other place. The target may be the group the node is already in.
            Queue<CommandStageGroupableMove>(node, node->stageGroup, at, group,
                                             std::min<std::size_t>(Pick(group->children.size() + 2),
                                                                   group->children.size()));
            return true;
        }
        case 3: {
            StageGroupable* node = PickFrom(nodes);
            if (node == nullptr) return false;
            auto& siblings = node->stageGroup->children;
            const std::size_t at =
                    std::find(siblings.begin(), siblings.end(), node) - siblings.begin();
            Queue<CommandStageGroupableReorder>(node, at, Pick(siblings.size() + 1));
            return true;
        }
        default:
            // The root has to stay, since each snapshot starts from it.
            if (group == f.root) return false;
            Queue<CommandStageGroupUngroup>(group);
            return true;
        }
    }

    bool MergeNodes(const Present& now) {
        GraphNodeItem* a = PickFrom(now.nodes);
        GraphNodeItem* b = PickFrom(now.nodes);
        if (a == nullptr || b == nullptr || a == b) return false;
        Manager().BeginBatch("Merge");
        std::vector<GraphNodeItem*> partners;
        // All joints of b are unlinked before the merge, including one to a if there is one. They
        // are copied first for the same reason as in PushDetachments, and the batch again makes a
        // single entry.
        for (const auto& joint : b->joints) partners.push_back(joint.first);
        for (GraphNodeItem* partner : partners) {
            Manager().Push<CommandGraphNodeLinkOrUnlinkJoint<1>>(CommandAction::Redo, b, partner);
        }
        Manager().Push<CommandGraphNodeMerge>(CommandAction::Redo, a, b);
        Manager().EndBatch();
        Manager().Flush();
        return true;
    }

    bool LinkEdit(const Present& now) {
        // A null geometry asks for the link to be cleared. It comes up a quarter of the time, and
        // also whenever the document holds no geometry.
        GeometryItem* g = Chance(25) ? nullptr : PickFrom(now.geometries);
        if (Chance(50)) {
            GraphNodeItem* n = PickFrom(now.nodes);
            // The present link is passed as the old value that an undo has to bring back, so a
            // node whose geometry is not in the document now is left alone.
            if (n == nullptr || (n->geometry != nullptr && !now.Has(n->geometry))) return false;
            Queue<CommandGraphNodeLinkGeometry>(n, n->geometry, g);
        } else {
            POIItem* p = PickFrom(now.pois);
            if (p == nullptr || (p->geometry != nullptr && !now.Has(p->geometry))) return false;
            Queue<CommandPOILinkGeometry>(p, p->geometry, g);
        }
        return true;
    }

    bool VertexEdit(const Present& now) {
        GeometryItem* g = PickFrom(now.geometries);
        if (g == nullptr) return false;
        Tarn::Plan::Shape& shape = *g->GetPlanShape();
        // Both tests are needed: the first guards the access to segments[0], the second guards
        // Pick against a count of zero.
        if (shape.data.segments.empty() || shape.data.segments[0].count == 0) return false;
        Tarn::ShapeCursor cursor{&shape.data, 0};
        Tarn::Plan::Shape::ResolveVertexIndex(cursor);
        const auto count = shape.data.segments[0].count;
        // Only the first segment is edited. The number serves both as the place within that
        // segment and as an index into vertices, which relies on the first segment's vertices
        // standing at the front of the array.
        const auto local = static_cast<std::int32_t>(Pick(count));
        switch (Pick(3)) {
        case 0:
            // The new vertex goes in behind the picked one, while the recorded position names the
            // picked one. In a triangle with local 2 it is inserted at 3, the end of the ring, and
            // the command receives 2.
            Tarn::Plan::Shape::InsertVertices(cursor, local + 1, double3{Half(), 0, Half()}, 1);
            Manager().Push<CommandPlanShapeVertexAdd>(CommandAction::Applied, &shape,
                                                      Tarn::ShapePosition{local, local, 0});
            break;
        case 1: {
            // Keeps at least three vertices in the ring. This has to come before any change,
            // because returning false promises an untouched document.
            if (count <= 3) return false;
            // Copied before the removal, since afterwards the array no longer holds the position
            // that the command needs to put the vertex back.
            const double3 removed = shape.data.vertices[local];
            Tarn::Plan::Shape::RemoveVertex(cursor, local);
            g->notifyDependents();
            Manager().Push<CommandPlanShapeVertexRemove>(
                    CommandAction::Applied, &shape, nullptr, removed,
                    Tarn::ShapePosition{local, local, 0}, false);
            break;
        }
        default: {
            const double3 offset{Half(), 0, Half()};
            shape.data.vertices[local] += offset;
            Manager().Push<CommandPlanShapeVertexTranslate>(CommandAction::Applied, &shape, offset,
                                                            static_cast<std::uint32_t>(local));
        }
        }
        // Shared by all three cases, each of which has already changed the shape and pushed its
        // command as Applied.
        Manager().Flush();
        return true;
    }

    // Held by reference, so the fixture has to outlive the editor.
    CommandFixture& f;
    // Separate from the dice in the test, so the number of draws an edit takes does not shift the
    // sequence of undo and redo rolls.
    std::mt19937 rng;
};

} // namespace

TEST(RandomEdits, EveryHistoryPositionComesBackExactly) {
    CommandFixture f;
    RandomEditor editor(f, 20261216u);
    // Both seeds are fixed, so a failing run can be repeated and the step number in the message
    // leads back to the same operation.
    std::mt19937 dice(7u);
    // states[i]: the document with entries 0..i applied; base: with none applied.
    std::string base = DumpDocument(*f.project, false);
    std::deque<std::string> states;
    // A reference, so the index and size read through it below are those of the moment.
    const CommandHistory& history = Manager().History();
    int edits = 0, undos = 0, redos = 0;
    for (int step = 0; edits < 10000; ++step) {
        // Attempts that fit nothing use up a step without counting as an edit. The bound ends the
        // test if so few fit that the loop would run on without end.
        ASSERT_LT(step, 100000) << "too few edits fit the document";
        const int roll = static_cast<int>(dice() % 100);
        // A fifth of the rolls undo and the next 15 in 100 redo. When nothing can be undone, a
        // roll under 20 falls through to redo, and when that is impossible too, to an edit.
        if (roll < 20 && Manager().CanUndo()) {
            Undo();
            ++undos;
        } else if (roll < 35 && Manager().CanRedo()) {
            Redo();
            ++redos;
        } else {
            const std::int32_t current = history.CurrentIndex();
            // Remembered in order to tell a merge from a new entry. The address cannot be taken
            // over by a new command, because this entry stays alive: a new branch drops only
            // entries above it, and the limit drops only the oldest of a full history.
            const CommandBase* entry = current >= 0 ? history.Current()->command : nullptr;
            if (!editor.Edit()) continue;
            ++edits;
            if (history.Current()->command == entry) {
                ASSERT_GE(current, 0);
                states[current] = DumpDocument(*f.project, false); // merged into the entry
            } else {
                // An edit made after undoing discards the entries above the current one, and their
                // states go too. With current 4 of ten states, five remain and the new one becomes
                // number 5. At -1 nothing remains.
                states.resize(static_cast<std::size_t>(current + 1));
                // At the limit the oldest entry drops out and can no longer be undone, so the
                // state after it becomes the new base. States 1 to 31 move down to 0 to 30 and the
                // new one takes 31, in step with the history's own indices.
                if (states.size() == Manager().kDefaultHistoryLimit) {
                    base = states.front();
                    states.pop_front();
                }
                states.push_back(DumpDocument(*f.project, false));
                // Ties the two together: each edit that does not merge must add exactly one entry,
                // however many commands it pushed.
                ASSERT_EQ(static_cast<std::int32_t>(states.size()), history.Size())
                        << "step " << step;
            }
            continue;
        }
        // Read after the undo or redo, so it names the position just reached. Undoing from entry 3
        // gives 2 and compares with states[2]; undoing the first entry gives -1 and compares with
        // base.
        const std::int32_t current = history.CurrentIndex();
        const std::string& expected = current < 0 ? base : states[current];
        ASSERT_EQ(DumpDocument(*f.project, false), expected) << "step " << step;
    }
    // Without these floors the test could pass on edits alone, having compared hardly any state.
    EXPECT_GT(undos, 2000);
    EXPECT_GT(redos, 1000);
}
