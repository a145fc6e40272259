// The document edit helpers: creation, removal, reorders and moves through commands.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <math/mat4.h>

#include "CommandTestSupport.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/Command/CommandBatch.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Command/PlanCommiter.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using filament::math::mat4;

namespace {

// Compares by address, so another layer of the same name does not count.
bool Lists(const std::vector<Layer*>& layers, const Layer* layer) {
    return std::find(layers.begin(), layers.end(), layer) != layers.end();
}

// Gives an empty string when the history has no current entry, so a missing entry shows up as a
// failed name comparison and not as a null dereference. Queued commands are not seen here, so the
// tests flush first.
std::string CurrentEntryName() {
    const CommandHistory::Entry* entry = Manager().History().Current();
    return entry != nullptr ? entry->command->name() : std::string();
}

// The current project of the editor for one test.
struct CurrentProject {
    // RemoveSelectedObjects takes no project argument, so the tests that call it name the project
    // through the context. Declare this after the fixture: locals are destroyed in reverse order,
    // so the context lets go of the project before the fixture ends.
    explicit CurrentProject(Project* project) {
        DocumentContext::Instance().SetCurrentProject(project);
    }
    // Resets to null and not to the previous project, so two of these must not be nested.
    ~CurrentProject() { DocumentContext::Instance().SetCurrentProject(nullptr); }
};

} // namespace

// With executeNow the layer is in its stage on return. Without it the object exists at once, but
// its insertion waits for the flush.
TEST(CreateHelpers, LayersFollowTheExecuteNowRuleAndTheProcessWideCounter) {
    CommandFixture f;
    Layer* now = CreateLayer(f.s1, "", kUnknownIndex, true);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(Lists(f.s1->layers, now)); // in the stage before the flush
    EXPECT_EQ(now->stage, f.s1);

    Layer* later = CreateLayer(f.s2, "", 0, false);
    EXPECT_FALSE(Lists(f.s2->layers, later));
    // The project already knows the layer although no stage lists it yet, so it can be looked up
    // before the flush.
    EXPECT_TRUE(f.project->IsIndexed(later));
    Manager().Flush();
    // Index 0 puts the new layer ahead of L3, which S2 already holds.
    ASSERT_EQ(f.s2->layers.front(), later);
    // One entry per creation: the layer that was inserted at once is recorded as well.
    EXPECT_EQ(Manager().History().Size(), 2);
    EXPECT_EQ(CurrentEntryName(), "Layer - Add");

    // "Layer #" and consecutive numbers, whatever stage or project.
    const std::string first = now->GetName();
    const std::string second = later->GetName();
    // A search from position 0 can only match at the start. It is an ASSERT because std::stoi
    // below would throw on a name without digits after the prefix.
    ASSERT_EQ(first.rfind("Layer #", 0), 0u);
    // The prefix is 7 characters long, so "Layer #12" gives 12 and the next layer must give 13.
    // Only the difference is compared, since other tests in the same process advance the counter
    // too.
    EXPECT_EQ(std::stoi(second.substr(7)), std::stoi(first.substr(7)) + 1);
    EXPECT_EQ(CreateLayer(f.s1, "Named", kUnknownIndex, true)->GetName(), "Named");

    Stage* stage = CreateStage(f.project, "", f.gb, true);
    StageGroup* group = CreateStageGroup(f.project, "", f.gb, true);
    EXPECT_EQ(stage->GetName(), "Stage");
    EXPECT_EQ(group->GetName(), "Stage Group");
    // Both were executed at once, so GB lists them in creation order without a flush.
    EXPECT_EQ(f.gb->children, (std::vector<StageGroupable*>{stage, group}));
    // Without a parent group no stage is created.
    EXPECT_EQ(CreateStage(f.project, "", nullptr, true), nullptr);
}

// The new group lies under GA, so taking in GA or the root would close a cycle. Those two are
// dropped from the list and the others move in list order.
TEST(CreateHelpers, GroupFromSkipsTheParentAndItsAncestorsInOneEntry) {
    CommandFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    // Into a new group under GA: S1 and GB move, GA (the parent) and the root are skipped.
    StageGroup* group =
            CreateStageGroupFrom(f.project, "", f.ga, {f.s1, f.ga, f.root, f.gb}, false);
    ASSERT_NE(group, nullptr);
    Manager().Flush();
    // Creating the group and both moves share one entry, so the single undo below has to bring
    // back the whole document.
    EXPECT_EQ(Manager().History().Size(), 1);
    EXPECT_EQ(CurrentEntryName(), "Stage/StageGroup - Add");
    EXPECT_EQ(group->children, (std::vector<StageGroupable*>{f.s1, f.gb}));
    EXPECT_EQ(f.ga->children, (std::vector<StageGroupable*>{f.s2, group}));
    EXPECT_EQ(f.root->children, (std::vector<StageGroupable*>{f.ga}));
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(CreateHelpers, PlanItemsOnlyInLayersThatAcceptThem) {
    ProjectFixture route(kLayerRoute);
    // Counted up front so that the refused POI can be shown to leave no object behind: two nodes
    // and one edge make exactly three more.
    const std::size_t objects = route.project->OwnedObjects().size();
    GraphNodeItem* a = CreateGraphNodeInLayer(double3{1, 0, -2}, route.layer);
    GraphNodeItem* b = CreateGraphNodeInLayer(double3{5, 0, -2}, route.layer);
    ASSERT_NE(a, nullptr);
    GraphEdgeItem* edge = CreateGraphEdgeInLayer({a, b}, route.layer);
    ASSERT_NE(edge, nullptr);
    // These helpers have no executeNow argument; the items are in the layer on return, in creation
    // order.
    EXPECT_EQ(route.layer->items, (std::vector<Item*>{a, b, edge}));
    // The order of the node list sets the direction: the first node is the start and the second
    // the end.
    EXPECT_EQ(edge->from, a);
    EXPECT_EQ(edge->to, b);
    EXPECT_TRUE(a->edges.contains(edge)); // the refresh entered the edge at its ends
    EXPECT_EQ(CreatePOIInLayer(double3{0.0}, route.layer), nullptr);
    EXPECT_EQ(route.project->OwnedObjects().size(), objects + 3);

    ProjectFixture symbols(kLayerSymbol);
    POIItem* poi = CreatePOIInLayer(double3{3, 0, 4}, symbols.layer);
    ASSERT_NE(poi, nullptr);
    double3 position{0.0};
    // The callback gets a reference to the stored coordinate. It only copies it here, so the POI
    // is read and not moved.
    poi->transformCoordinates([&](double3& p) { position = p; });
    EXPECT_EQ(position, double3(3, 0, 4));
    EXPECT_EQ(CreateGraphNodeInLayer(double3{0.0}, symbols.layer), nullptr);
}

TEST(CreateHelpers, AnnotationsTakeTheTemplatesLookAndScale) {
    ProjectFixture f(kLayerLabeling);
    AnnotationItem* prototype = Project::CreateItem<AnnotationItem>(f.project, "template");
    prototype->classId = "room";
    prototype->anchor = 4;
    prototype->color = {0.1f, 0.2f, 0.3f, 1.0f};
    // The offset of 9 on each axis must not reach the new annotation; of this transform only the
    // scale (2, 3, 4) is taken over.
    prototype->setTransform(mat4::translation(double3{9, 9, 9}) * mat4::scaling(double3{2, 3, 4}));
    f.project->labelingTemplate = prototype;
    // The world transforms are brought up to date once per frame.
    EngineContext().getNodeTable()->updateWorldTransforms(nullptr, double3{0.0});

    const double3 position{1, 2, 3};
    const auto rotation = filament::math::quat::fromAxisAngle(double3{0, 1, 0}, 0.5);
    AnnotationItem* annotation = CreateAnnotationInLayer(f.layer, position, rotation);
    ASSERT_NE(annotation, nullptr);
    // Unlike the node, edge and POI helpers, this one leaves the insertion to the queue.
    EXPECT_TRUE(f.layer->items.empty()); // added at the next flush
    Manager().Flush();
    EXPECT_EQ(f.layer->items, (std::vector<Item*>{annotation}));
    EXPECT_EQ(annotation->classId, "room");
    EXPECT_EQ(annotation->anchor, 4);
    EXPECT_EQ(annotation->color, prototype->color);
    // The scale applies first, then the caller's rotation, then the caller's position. Another
    // order of these factors would rotate or scale the position, or shear the uneven scale.
    const mat4 expected =
            mat4::translation(position) * mat4(rotation) * mat4::scaling(double3{2, 3, 4});
    const mat4 actual = annotation->transform();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], 1e-9);
    }

    f.project->labelingTemplate = nullptr;
    AnnotationItem* plain = CreateAnnotationInLayer(f.layer, position, rotation);
    // Column 3 of the matrix holds the translation, so the caller's position is used even without
    // a template.
    EXPECT_EQ(plain->transform()[3].xyz, position);
    EXPECT_EQ(plain->classId, "");
    EXPECT_EQ(CreateAnnotationInLayer(nullptr, position, rotation), nullptr);
    ProjectFixture shapes(kLayerShape);
    // A layer of the wrong kind is refused with null, just as the null layer is.
    EXPECT_EQ(CreateAnnotationInLayer(shapes.layer, position, rotation), nullptr);
}

// Removing a node takes its edges along, wherever they are listed. The edges are queued before the
// node, and the queued flag keeps a second request from adding a command.
TEST(RemoveHelpers, GraphNodeEdgesGoFirstFromTheirOwnLayers) {
    CommandFixture f;
    // N2 has E1 in its own layer and E2 in another one.
    ASSERT_TRUE(RemoveObject(f.project, f.n2, false));
    EXPECT_NE(f.e1->state & Statable::kRemovalQueued, 0u);
    EXPECT_NE(f.e2->state & Statable::kRemovalQueued, 0u);
    EXPECT_FALSE(RemoveObject(f.project, f.n2, false)); // already queued
    EXPECT_FALSE(RemoveObject(f.project, f.e2, false));
    // E1, E2 and N2; the two refused calls added nothing.
    ASSERT_EQ(Manager().Pending().size(), 3u);
    EXPECT_EQ(Manager().Pending().back().command->name(), std::string("Item - Remove"));
    Manager().Flush();
    // Removed items are hidden and not destroyed, which is why these pointers can still be read
    // after the flush.
    for (Item* item :
         {static_cast<Item*>(f.e1), static_cast<Item*>(f.e2), static_cast<Item*>(f.n2)}) {
        EXPECT_TRUE(item->isHidden());
        EXPECT_EQ(item->state & Statable::kRemovalQueued, 0u); // no bit left set for good
    }
    // No batch is open here, so each of the three commands becomes its own entry, unlike with
    // RemoveSelectedObjects.
    EXPECT_EQ(Manager().History().Size(), 3);
}

// A refusal has to return false and leave the queue empty. The cases are an immutable item, a
// hidden one, null, the root group, and a parent that does not hold the object.
TEST(RemoveHelpers, ObjectsThatMayNotBeRemoved) {
    CommandFixture f;
    f.m1->state |= Statable::kImmutable;
    f.m2->setHidden(true);
    EXPECT_FALSE(RemoveObject(f.project, f.m1, true));
    EXPECT_FALSE(RemoveObject(f.project, f.m2, true));
    EXPECT_FALSE(RemoveObject(f.project, nullptr, true));
    EXPECT_FALSE(RemoveObject(f.project, f.root, true)); // the root group has no parent
    EXPECT_FALSE(RemoveItem(f.l2, f.m1, true));          // not in that layer
    EXPECT_FALSE(RemoveLayer(f.s2, f.l1, true));
    EXPECT_TRUE(Manager().Pending().empty());

    // Assets and layers at once.
    ASSERT_TRUE(RemoveObject(f.project, f.a1, true));
    ASSERT_TRUE(RemoveObject(f.project, f.l3, true));
    // With executeNow the lists change before the flush; the flush then leaves one entry for each
    // of the two removals.
    EXPECT_EQ(f.project->assets, (std::vector<Asset*>{f.a2}));
    EXPECT_TRUE(f.s2->layers.empty());
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 2);
}

TEST(RemoveHelpers, SelectedObjectsAreOneEntry) {
    CommandFixture f;
    CurrentProject current(f.project);
    RemoveSelectedObjects(); // empty selection: nothing
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 0);

    const std::string dump = DumpDocument(*f.project, false);
    // A stage, a layer and an item go in together, so the selection covers different kinds of
    // removal.
    for (Identifiable* object : {static_cast<Identifiable*>(f.s2), static_cast<Identifiable*>(f.l2),
                                 static_cast<Identifiable*>(f.p1)}) {
        f.project->selection.selected.insert(object);
    }
    RemoveSelectedObjects();
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    // The entry has this one name although the selection also holds a stage and a layer.
    EXPECT_EQ(CurrentEntryName(), "Item - Remove Item(s)");
    EXPECT_TRUE(f.s2->isHidden());
    EXPECT_TRUE(f.p1->isHidden());
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

// The node's removal takes E2 along, and E2 is selected itself, so it could be queued twice. Both
// insertion orders are tried, because the result must not depend on which object was selected
// first.
TEST(RemoveHelpers, NodeAndEdgeSelectedTogetherRemoveTheEdgeOnce) {
    for (bool edgeFirst : {false, true}) {
        SCOPED_TRACE(edgeFirst);
        CommandFixture f;
        CurrentProject current(f.project);
        f.n3->edges.clear(); // N3 keeps E2 only through E2's own ends
        Identifiable* first = edgeFirst ? static_cast<Identifiable*>(f.e2) : f.n3;
        Identifiable* second = edgeFirst ? static_cast<Identifiable*>(f.n3) : f.e2;
        // N3's edge set now holds exactly E2, so no other edge can add to the batch's children.
        f.n3->edges.insert(f.e2);
        f.project->selection.selected.insert(first);
        f.project->selection.selected.insert(second);
        RemoveSelectedObjects();
        Manager().Flush();
        ASSERT_EQ(Manager().History().Size(), 1);
        const auto* batch =
                dynamic_cast<const CommandBatch*>(Manager().History().Current()->command);
        ASSERT_NE(batch, nullptr);
        // One child for E2 and one for N3. A third would mean that E2 was removed twice.
        EXPECT_EQ(batch->Children().size(), 2u);
        EXPECT_TRUE(f.e2->isHidden());
        EXPECT_TRUE(f.n3->isHidden());
    }
}

// An edge counts as degenerate when both its ends are the same node or when one end is missing.
TEST(RemoveHelpers, DegenerateEdgesAreCollectedAndQueued) {
    CommandFixture f;
    GraphEdgeItem* loop = f.AddEdge(f.l1, "loop", f.n1, f.n1);
    GraphEdgeItem* open = f.AddEdge(f.l1, "open", f.n1, f.n2);
    // Only the far end is cleared. The edge still starts at N1, so it can be found from there.
    open->to = nullptr;
    std::vector<GraphEdgeItem*> collected = CollectDegenerateGraphEdges(f.n1);
    // The order of collection is not part of the contract, so both lists are sorted by address
    // before they are compared.
    std::sort(collected.begin(), collected.end());
    std::vector<GraphEdgeItem*> expected{loop, open};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collected, expected);
    RemoveDegenerateGraphEdges(f.n1);
    ASSERT_EQ(Manager().Pending().size(), 2u);
    Manager().Flush();
    EXPECT_TRUE(loop->isHidden());
    EXPECT_TRUE(open->isHidden());
    // An edge with two distinct ends must survive the cleanup.
    EXPECT_FALSE(f.e1->isHidden());
}

// The index is unsigned, so -1 arrives as the largest 64-bit value, written here as
// ~std::uint64_t{0}.
TEST(OrderHelpers, IndexesPastTheEndAndChecks) {
    CommandFixture f;
    // Reorder within a layer: -1 means the last position.
    ASSERT_TRUE(ReorderItem(f.l1, f.m1, ~std::uint64_t{0}, true));
    EXPECT_EQ(f.l1->items.back(), f.m1);
    // Into another layer: a move, clamped by the command.
    ASSERT_TRUE(ReorderItem(f.l3, f.m2, 9, true));
    // L3 held only M4, so index 9 is clamped to 1 and M2 lands right behind it.
    EXPECT_EQ(f.l3->items, (std::vector<Item*>{f.m4, f.m2}));
    // The parent has to follow the move, or M2 would be listed in L3 while still pointing to L1.
    EXPECT_EQ(f.m2->GetParent(), f.l3);

    ASSERT_TRUE(ReorderLayer(f.s1, f.l1, ~std::uint64_t{0}, true));
    EXPECT_EQ(f.s1->layers, (std::vector<Layer*>{f.l2, f.l1}));
    EXPECT_FALSE(ReorderLayer(f.s1, f.l3, 0, true)); // L3 belongs to S2

    // Groupables: -1 becomes the child count.
    ASSERT_TRUE(MoveStageGroupable(f.s1, f.ga, ~std::uint64_t{0}, true));
    EXPECT_EQ(f.ga->children, (std::vector<StageGroupable*>{f.s2, f.s1}));
    // Queued this time: the root keeps its old order until the flush.
    ASSERT_TRUE(ReorderStageGroupable(f.ga, ~std::uint64_t{0}, false));
    EXPECT_EQ(f.root->children, (std::vector<StageGroupable*>{f.ga, f.gb})); // not yet
    Manager().Flush();
    EXPECT_EQ(f.root->children, (std::vector<StageGroupable*>{f.gb, f.ga}));
    EXPECT_FALSE(ReorderStageGroupable(f.root, 0, true)); // no parent
    // A move needs a target group; null is refused.
    EXPECT_FALSE(MoveStageGroupable(f.s2, nullptr, 0, true));

    ASSERT_TRUE(UngroupStageGroup(f.ga, true));
    Manager().Flush();
    EXPECT_EQ(CurrentEntryName(), "Ungroup");
}

// An empty or null shape leaves nothing to restore, so the mode is set directly. A shape with
// vertices is cleared through commands, which join the batch the caller has open.
TEST(PlanCommiter, ClearingTheDrawnShapeAndTheModeChangeJoinTheCallersEntry) {
    CommandFixture f;
    DocumentContext& context = DocumentContext::Instance();
    context.SetCurrentMode(InteractionMode::RectangleDrawing);
    Tarn::Plan::Shape empty;
    PlanCommiter::clearShapeAndSetMode(&empty, 3);
    // The later call wins: mode 4 replaces the 3 set just before, and it is also the mode the undo
    // below returns to.
    PlanCommiter::clearShapeAndSetMode(nullptr, 4);
    Manager().Flush();
    EXPECT_EQ(context.CurrentMode(),
              InteractionMode::ShapeStamping); // set directly, nothing recorded
    EXPECT_EQ(Manager().History().Size(), 0);

    Tarn::Plan::Shape* shape = f.g1->GetPlanShape();
    const std::size_t vertices = shape->data.vertices.size();
    // With no vertices the call below would take the direct path and there would be no clearing to
    // undo.
    ASSERT_GT(vertices, 0u);
    Manager().BeginBatch("Shape - Add");
    PlanCommiter::clearShapeAndSetMode(shape, 6);
    Manager().EndBatch();
    // The clearing and the mode change are in effect once the batch ends, before the flush puts
    // them into the history.
    EXPECT_TRUE(shape->data.vertices.empty());
    EXPECT_EQ(context.CurrentMode(), InteractionMode::ShapeEditing);
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_EQ(CurrentEntryName(), "Shape - Add");
    Undo();
    EXPECT_EQ(shape->data.vertices.size(), vertices);
    EXPECT_EQ(context.CurrentMode(), InteractionMode::ShapeStamping);
    // The context is shared by the whole process, so the mode is put back for the tests that
    // follow.
    context.SetCurrentMode(InteractionMode::Navigation);
}

// Geometries, a model and a graph node store their positions differently, yet one call has to move
// them all and one undo has to restore them.
TEST(MoveHelpers, MoveByMovesPlanAndOtherItemsAsOneEntry) {
    CommandFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    // Nothing selected, a zero or a non-finite offset: nothing recorded.
    EXPECT_FALSE(MoveSelectionBy({}, double3(2, 0, -3)));
    const std::vector<Identifiable*> selected = {f.g1, f.g2, f.m1, f.n2, f.s1};
    EXPECT_FALSE(MoveSelectionBy(selected, double3(0.0)));
    // One NaN component is enough to refuse the whole offset.
    EXPECT_FALSE(MoveSelectionBy(selected, double3(std::nan(""), 0, 0)));
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 0);

    // Different corners of the two geometries are sampled, so moving the first vertex alone would
    // not pass.
    const double3 g1 = f.g1->GetPlanShape()->vertex(0);
    const double3 g2 = f.g2->GetPlanShape()->vertex(2);
    // The model's own translation (its world one follows at the scene's next update).
    const double3 m1 = f.m1->node()->getTransform()[3].xyz;
    const double3 n2 = f.n2->GetPlanNode()->point;
    // 2 m east and 3 m north; the stage in the selection is no item and stays.
    ASSERT_TRUE(MoveSelectionBy(selected, double3(2, 0, -3)));
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_EQ(CurrentEntryName(), "Move By");
    EXPECT_EQ(f.g1->GetPlanShape()->vertex(0), g1 + double3(2, 0, -3));
    EXPECT_EQ(f.g2->GetPlanShape()->vertex(2), g2 + double3(2, 0, -3));
    EXPECT_EQ(f.m1->node()->getTransform()[3].xyz, m1 + double3(2, 0, -3));
    EXPECT_EQ(f.n2->GetPlanNode()->point, n2 + double3(2, 0, -3));
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}
