// Every document command, one table per family: redo changes the document, undo restores it
// exactly (whole-document dumps: list positions, hidden bits, scene-node parents, edge sets,
// joints, links, shape vertices), and redo after undo gives the same state, change flags
// included, as the first redo.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <math/mat4.h>

#include "CommandTestSupport.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandAssetAddOrRemove.h"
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
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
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
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;

namespace {

// An edit has to leave exactly one history entry and an empty queue. The check may be null where
// comparing the dumps is enough.
struct Row {
    const char* name;
    /// Makes the edit: queues the command (and, for commands queued after the change, makes the
    /// change first) and flushes.
    std::function<void(CommandFixture&)> edit;
    /// Checks the state after the first redo.
    std::function<void(CommandFixture&)> check;
};

// Runs edit, undo and redo on a new fixture and compares three dumps: undo must give the text from
// before the edit, and redo the text from after it. Change flags count only in the comparison of
// the two redone states, because undo raises flags of its own that the untouched document did not
// have.
void ExpectRoundTrip(const Row& row) {
    SCOPED_TRACE(row.name);
    CommandFixture f;
    const std::string before = DumpDocument(*f.project, false);
    row.edit(f);
    // A failed ASSERT leaves this function only, so the remaining rows of the table still run.
    ASSERT_EQ(CommandManager::Get().History().Size(), 1);
    const std::string redone = DumpDocument(*f.project, true);
    // Without this a command that does nothing would pass, as all its dumps would be equal.
    EXPECT_NE(DumpDocument(*f.project, false), before) << "the edit changed nothing";
    // Calling an empty std::function throws, so rows with a null check are skipped here.
    if (row.check) row.check(f);

    ClearChangeFlags(*f.project);
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), before);

    // Flags pile up until they are cleared. Those raised by the undo would otherwise show in the
    // next dump and hide a flag that redo fails to raise.
    ClearChangeFlags(*f.project);
    Redo();
    EXPECT_EQ(DumpDocument(*f.project, true), redone);
}

// Gives the size of the list when the item is not in it, so comparing the result with size() tests
// for absence.
std::size_t IndexOf(const std::vector<Item*>& items, const Item* item) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == item) return i;
    }
    return items.size();
}

// Returns the live shape, so writing through it edits the document. The geometry must have a plan
// shape, since the pointer is not tested.
Tarn::Plan::Shape& ShapeOf(GeometryItem* geometry) { return *geometry->GetPlanShape(); }

} // namespace

// Most rows use L1, which holds M1, M2, G1, P1, N1, N2 and E1 in that order, or L2 with its four
// items starting with M3. The indexes and sizes in the checks follow from these lists, so a change
// to the fixture's layers changes them too.
TEST(ItemCommands, RedoUndoRedoRestoreTheDocument) {
    const std::vector<Row> rows = {
            {"add with unknown index appends and records the position",
             [](CommandFixture& f) {
                 // A created item belongs to the project but to no layer yet; the command puts it
                 // into one.
                 auto* item = Project::CreateItem<ModelItem>(f.project, "new");
                 RunCommand<CommandItemAddOrRemove<0>>(f.project, f.l2, item, kUnknownIndex);
             },
             [](CommandFixture& f) {
                 auto* command = static_cast<CommandItemAddOrRemove<0>*>(
                         CommandManager::Get().History().Current()->command);
                 // L2 had four items, so the new one lands at 4. The command replaces the unknown
                 // index by the real one.
                 EXPECT_EQ(command->GetIndex(), 4u);
                 EXPECT_EQ(f.l2->items.back()->node()->getParent(), f.l2->node());
                 EXPECT_NE(f.l2->pending & ChangeFlag::kMembers, 0u);
             }},
            {"add at a position",
             [](CommandFixture& f) {
                 auto* item = Project::CreateItem<ModelItem>(f.project, "new");
                 RunCommand<CommandItemAddOrRemove<0>>(f.project, f.l1, item, 1u);
             },
             [](CommandFixture& f) { EXPECT_EQ(f.l1->items[1]->GetName(), "new"); }},
            {"remove hides and detaches",
             [](CommandFixture& f) {
                 RunCommand<CommandItemAddOrRemove<1>>(f.project, f.l1, f.m2);
             },
             [](CommandFixture& f) {
                 // Removal does not destroy the item: it is hidden, loses its layer and its scene
                 // parent, and leaves the list. Undo has to reverse all four.
                 EXPECT_TRUE(f.m2->isHidden());
                 EXPECT_EQ(f.m2->GetParent(), nullptr);
                 EXPECT_EQ(f.m2->node()->getParent(), nullptr);
                 EXPECT_EQ(IndexOf(f.l1->items, f.m2), f.l1->items.size());
             }},
            {"remove of a graph edge leaves both end nodes",
             [](CommandFixture& f) {
                 RunCommand<CommandItemAddOrRemove<1>>(f.project, f.l1, f.e1);
             },
             [](CommandFixture& f) {
                 // The edge sets of the nodes have to drop the edge as well, and both nodes are
                 // flagged because each one lost an edge.
                 EXPECT_EQ(f.n1->edges.count(f.e1), 0u);
                 EXPECT_EQ(f.n2->edges.count(f.e1), 0u);
                 EXPECT_NE(f.n1->pending & ChangeFlag::kEdges, 0u);
                 EXPECT_NE(f.n2->pending & ChangeFlag::kEdges, 0u);
             }},
            {"remove of a geometry tells its dependents",
             [](CommandFixture& f) {
                 RunCommand<CommandItemAddOrRemove<1>>(f.project, f.l1, f.g1);
             },
             [](CommandFixture& f) {
                 // P1 and N1 are both linked to G1. They are told through their own pending flags,
                 // though neither of them was edited.
                 EXPECT_NE(f.p1->pending & POIItem::kPendingGeometry, 0u);
                 EXPECT_NE(f.n1->pending & GraphNodeItem::kPendingGeometry, 0u);
             }},
            {"remove with a stale index searches the list",
             [](CommandFixture& f) {
                 // P1 is at 3, but the command is given 0, where M1 lies. It must find the item
                 // itself and not remove whatever is at the index.
                 RunCommand<CommandItemAddOrRemove<1>>(f.project, f.l1, f.p1, 0u);
             },
             [](CommandFixture& f) {
                 auto* command = static_cast<CommandItemAddOrRemove<1>*>(
                         CommandManager::Get().History().Current()->command);
                 // The corrected index is kept, so that undo puts P1 back at 3 and not at the
                 // stale 0.
                 EXPECT_EQ(command->GetIndex(), 3u);
             }},
            {"move to another layer",
             [](CommandFixture& f) { RunCommand<CommandItemMove>(f.project, f.m1, f.l2, 1u); },
             [](CommandFixture& f) {
                 EXPECT_EQ(f.l2->items[1], f.m1);
                 EXPECT_EQ(f.m1->GetParent(), f.l2);
                 EXPECT_EQ(f.m1->node()->getParent(), f.l2->node());
                 // Both layers are flagged, since one lost a member and the other gained one.
                 EXPECT_NE(f.l1->pending & ChangeFlag::kMembers, 0u);
                 EXPECT_NE(f.l2->pending & ChangeFlag::kMembers, 0u);
             }},
            {"move to the end of the same layer stays inside the list",
             [](CommandFixture& f) { RunCommand<CommandItemMove>(f.project, f.m1, f.l1, 7u); },
             [](CommandFixture& f) {
                 // Index 7 was the end while M1 was still in the list. Taking it out leaves six
                 // items, so the insert position has to be lowered to 6.
                 ASSERT_EQ(f.l1->items.size(), 7u);
                 EXPECT_EQ(f.l1->items.back(), f.m1);
             }},
            {"move to a layer of another stage",
             [](CommandFixture& f) { RunCommand<CommandItemMove>(f.project, f.m1, f.l3, 0u); },
             [](CommandFixture& f) { EXPECT_EQ(f.m1->node()->getParent(), f.l3->node()); }},
            {"reorder from 3 to 0",
             [](CommandFixture& f) {
                 RunCommand<CommandItemReorder>(f.project, f.l1, f.p1, 3u, 0u);
             },
             [](CommandFixture& f) {
                 // Moving P1 from 3 to 0 shifts the three items before it by one and leaves those
                 // after it alone.
                 const std::vector<Item*> expected = {f.p1, f.m1, f.m2, f.g1, f.n1, f.n2, f.e1};
                 EXPECT_EQ(f.l1->items, expected);
             }},
            {"reorder with positions past the end lowers them to the last",
             [](CommandFixture& f) {
                 // L2 has four items, so 99 is lowered to 3. Undo must work from the lowered
                 // position, or it would look for M3 past the end.
                 RunCommand<CommandItemReorder>(f.project, f.l2, f.m3, 0u, 99u);
             },
             [](CommandFixture& f) { EXPECT_EQ(f.l2->items.back(), f.m3); }},
            {"translate a model",
             [](CommandFixture& f) {
                 RunCommand<CommandItemTranslate>(f.m3, float3{1, 2, 3});
             },
             [](CommandFixture& f) {
                 // M3 starts at (4, 0, 4), and adding (1, 2, 3) gives (5, 2, 7).
                 EXPECT_EQ(f.m3->node()->getTransform()[3].xyz, (double3{5, 2, 7}));
             }},
            {"translate a plan item",
             [](CommandFixture& f) {
                 RunCommand<CommandItemTranslate>(f.n2, float3{1, 0, 1});
             },
             [](CommandFixture& f) {
                 // A plan item is moved through its plan point, not through its node's transform:
                 // (20, 0, -1) plus (1, 0, 1) is (21, 0, 0).
                 EXPECT_EQ(f.n2->GetPlanNode()->point, (double3{21, 0, 0}));
             }},
            {"transform a model",
             [](CommandFixture& f) {
                 // The current matrix is passed as the state before the edit. Undo sets exactly
                 // this matrix, so any other value would fail the comparison of the dumps.
                 RunCommand<CommandItemTransform>(f.m3, f.m3->transform(),
                                                  mat4::translation(double3{8, 0, 8}));
             },
             [](CommandFixture& f) {
                 EXPECT_EQ(f.m3->node()->getTransform()[3].xyz, (double3{8, 0, 8}));
             }},
    };
    // Each row gets a fixture of its own, so rows can be added or reordered without affecting one
    // another.
    for (const Row& row : rows) ExpectRoundTrip(row);
}

TEST(LayerAndAssetCommands, RedoUndoRedoRestoreTheDocument) {
    const std::vector<Row> rows = {
            {"layer add with unknown index",
             [](CommandFixture& f) {
                 auto* created = Project::CreateItem<Layer>(f.project, "new");
                 RunCommand<CommandLayerAddOrRemove<0>>(f.project, f.s1, created, kUnknownIndex);
             },
             [](CommandFixture& f) {
                 // The stage had two layers, so the new one is at 2. The size is asserted first
                 // because the next lines index that position.
                 ASSERT_EQ(f.s1->layers.size(), 3u);
                 EXPECT_EQ(f.s1->layers[2]->stage, f.s1);
                 EXPECT_EQ(f.s1->layers[2]->node()->getParent(), f.s1->node());
                 EXPECT_NE(f.s1->pending & ChangeFlag::kLayersOrJoints, 0u);
             }},
            {"layer remove of the first layer",
             [](CommandFixture& f) {
                 RunCommand<CommandLayerAddOrRemove<1>>(f.project, f.s1, f.l1);
             },
             [](CommandFixture& f) {
                 EXPECT_TRUE(f.l1->isHidden());
                 EXPECT_EQ(f.l1->stage, nullptr);
                 EXPECT_EQ(f.l1->node()->getParent(), nullptr);
                 // The layer keeps its seven items while it is out of the document, so undo only
                 // has to put the layer itself back.
                 EXPECT_EQ(f.l1->items.size(), 7u);
             }},
            {"layer reorder",
             [](CommandFixture& f) { RunCommand<CommandLayerReorder>(f.s1, f.l2, 1u, 0u); },
             [](CommandFixture& f) { EXPECT_EQ(f.s1->layers.front(), f.l2); }},
            {"layer merge puts the source's items first",
             [](CommandFixture& f) { RunCommand<CommandLayerMerge>(f.project, f.l1, f.l2); },
             [](CommandFixture& f) {
                 // Four items from L2 go in front of the seven of L1: M3 is at 0, and M1 moves
                 // from 0 to 4. Undo has to split the list at the same place.
                 ASSERT_EQ(f.l1->items.size(), 11u);
                 EXPECT_EQ(f.l1->items[0], f.m3);
                 EXPECT_EQ(f.l1->items[4], f.m1);
                 EXPECT_TRUE(f.l2->items.empty());
                 EXPECT_EQ(f.m3->node()->getParent(), f.l1->node());
                 // The source layer is emptied but not removed, so it must not be hidden.
                 EXPECT_FALSE(f.l2->isHidden());
             }},
            {"asset add",
             [](CommandFixture& f) {
                 auto* asset = Project::CreateItem<Asset>(f.project, "new");
                 // The project starts with two assets, and the unknown index appends the new one
                 // as the third.
                 RunCommand<CommandAssetAddOrRemove<0>>(f.project, asset, kUnknownIndex);
             },
             [](CommandFixture& f) { EXPECT_EQ(f.project->assets.size(), 3u); }},
            {"asset remove",
             [](CommandFixture& f) { RunCommand<CommandAssetAddOrRemove<1>>(f.project, f.a1); },
             [](CommandFixture& f) { EXPECT_TRUE(f.a1->isHidden()); }},
    };
    for (const Row& row : rows) ExpectRoundTrip(row);
}

TEST(StageCommands, RedoUndoRedoRestoreTheDocument) {
    const std::vector<Row> rows = {
            {"add a stage to an empty group",
             [](CommandFixture& f) {
                 auto* created = Project::CreateItem<Stage>(f.project, "new");
                 RunCommand<CommandStageGroupableAddOrRemove<0>>(created, f.gb);
             },
             [](CommandFixture& f) {
                 // Asserted before the child is read, for the group was empty and an add that
                 // failed would leave nothing at 0.
                 ASSERT_EQ(f.gb->children.size(), 1u);
                 EXPECT_EQ(f.gb->children[0]->stageGroup, f.gb);
                 EXPECT_EQ(f.gb->children[0]->node()->getParent(), f.gb->node());
             }},
            {"remove a stage",
             [](CommandFixture& f) {
                 RunCommand<CommandStageGroupableAddOrRemove<1>>(f.s1, f.root);
             },
             [](CommandFixture& f) {
                 // A stage is taken out the way an item is: hidden, without a group and without a
                 // scene parent.
                 EXPECT_TRUE(f.s1->isHidden());
                 EXPECT_EQ(f.s1->stageGroup, nullptr);
                 EXPECT_EQ(f.s1->node()->getParent(), nullptr);
             }},
            {"remove a group with its stage",
             [](CommandFixture& f) {
                 // GA holds S2. There is no extra check, as the dumps already show whether the
                 // group comes back with its child in place.
                 RunCommand<CommandStageGroupableAddOrRemove<1>>(f.ga, f.root);
             },
             nullptr},
            {"move a stage to another group",
             [](CommandFixture& f) {
                 // The arguments are the old group and index, then the new group and index. Undo
                 // needs the first pair to return S2 to GA.
                 RunCommand<CommandStageGroupableMove>(f.s2, f.ga, 0u, f.gb, 0u);
             },
             [](CommandFixture& f) {
                 EXPECT_TRUE(f.ga->children.empty());
                 EXPECT_EQ(f.s2->node()->getParent(), f.gb->node());
             }},
            {"move to the end of the same group stays inside the list",
             [](CommandFixture& f) {
                 // S1 leaves position 0 of three, so two children remain and the target 3 has to
                 // be lowered to 2.
                 RunCommand<CommandStageGroupableMove>(f.s1, f.root, 0u, f.root, 3u);
             },
             [](CommandFixture& f) {
                 ASSERT_EQ(f.root->children.size(), 3u);
                 EXPECT_EQ(f.root->children.back(), f.s1);
             }},
            {"reorder",
             [](CommandFixture& f) { RunCommand<CommandStageGroupableReorder>(f.s1, 0u, 2u); },
             [](CommandFixture& f) { EXPECT_EQ(f.root->children.back(), f.s1); }},
            {"ungroup appends the children at the end of the parent",
             [](CommandFixture& f) { RunCommand<CommandStageGroupUngroup>(f.ga); },
             [](CommandFixture& f) {
                 // GA stood between S1 and GB. Its child S2 does not take that place but goes to
                 // the end, so undo has to restore the position of GA as well as its child.
                 const std::vector<StageGroupable*> expected = {f.s1, f.gb, f.s2};
                 EXPECT_EQ(f.root->children, expected);
                 EXPECT_EQ(f.s2->stageGroup, f.root);
                 EXPECT_EQ(f.s2->node()->getParent(), f.root->node());
                 EXPECT_TRUE(f.ga->isHidden());
             }},
    };
    for (const Row& row : rows) ExpectRoundTrip(row);
}

TEST(GraphCommands, RedoUndoRedoRestoreTheDocument) {
    const std::vector<Row> rows = {
            {"merge: edges of B move to A, the joining edge becomes a loop",
             [](CommandFixture& f) { RunCommand<CommandGraphNodeMerge>(f.n3, f.n2); },
             [](CommandFixture& f) {
                 // N2 is merged into N3, the first argument being the node that stays. E1 ran from
                 // N1 to N2 and now ends at N3, while E2 joined the two merged nodes and so
                 // becomes a loop.
                 EXPECT_EQ(f.e1->from, f.n1);
                 EXPECT_EQ(f.e1->to, f.n3);
                 // E1 was in L1 and follows the kept node into L2, so undo has to bring back its
                 // layer along with its end.
                 EXPECT_EQ(f.e1->GetParent(), f.l2);
                 EXPECT_EQ(f.e2->from, f.n3);
                 EXPECT_EQ(f.e2->to, f.n3);
                 EXPECT_TRUE(f.n2->isHidden());
                 EXPECT_TRUE(f.n2->edges.empty());
                 // These are E1 and E2. N3 already had E2, and being an end twice does not list
                 // the edge twice.
                 EXPECT_EQ(f.n3->edges.size(), 2u);
             }},
            {"merge: A takes B's geometry, B keeps none",
             [](CommandFixture& f) { RunCommand<CommandGraphNodeMerge>(f.n2, f.n1); },
             [](CommandFixture& f) {
                 // The geometry is handed over and not shared, so N1 must end up without one.
                 EXPECT_EQ(f.n2->geometry, f.g1);
                 EXPECT_EQ(f.n1->geometry, nullptr);
                 EXPECT_EQ(f.e1->from, f.n2);
                 EXPECT_EQ(f.e1->to, f.n2);
             }},
            {"link a node's geometry",
             [](CommandFixture& f) {
                 // The arguments are the old and the new geometry. The entry's name depends on
                 // them: a null new geometry makes it an unlink, as in the next row.
                 RunCommand<CommandGraphNodeLinkGeometry>(f.n2, nullptr, f.g2);
             },
             [](CommandFixture& f) {
                 EXPECT_STREQ(CommandManager::Get().History().Current()->command->name(),
                              "Graph Node - Link Geometry");
             }},
            {"unlink a node's geometry",
             [](CommandFixture& f) {
                 RunCommand<CommandGraphNodeLinkGeometry>(f.n1, f.g1, nullptr);
             },
             [](CommandFixture& f) {
                 EXPECT_STREQ(CommandManager::Get().History().Current()->command->name(),
                              "Graph Node - Unlink Geometry");
             }},
            {"relink a POI",
             [](CommandFixture& f) { RunCommand<CommandPOILinkGeometry>(f.p1, f.g1, f.g2); },
             [](CommandFixture& f) { EXPECT_NE(f.p1->pending & ChangeFlag::kLinkedGeometry, 0u); }},
            {"link a joint",
             [](CommandFixture& f) {
                 RunCommand<CommandGraphNodeLinkOrUnlinkJoint<0>>(f.n2, f.n3);
             },
             [](CommandFixture& f) {
                 // N2 and N3 had no joint before. A new one starts at 1 in both directions, and
                 // undo has to remove both sides.
                 EXPECT_EQ(f.n2->joints.at(f.n3), 1.0f);
                 EXPECT_EQ(f.n3->joints.at(f.n2), 1.0f);
             }},
            {"unlink a joint in both directions",
             [](CommandFixture& f) {
                 // Each node keeps its own value for the joint, so undo has to restore two values
                 // and not one.
                 RunCommand<CommandGraphNodeLinkOrUnlinkJoint<1>>(f.n1, f.n2);
             },
             [](CommandFixture& f) {
                 EXPECT_EQ(f.n1->joints.count(f.n2), 0u);
                 EXPECT_EQ(f.n2->joints.count(f.n1), 0u);
             }},
    };
    for (const Row& row : rows) ExpectRoundTrip(row);
}

TEST(PlanCommands, RedoUndoRedoRestoreTheDocument) {
    const std::vector<Row> rows = {
            {"add a vertex after vertex 1",
             [](CommandFixture& f) {
                 // The cursor is resolved first, then the vertex is inserted, and the command is
                 // pushed last because it records an insert that has been made.
                 Tarn::ShapeCursor cursor{&ShapeOf(f.g1).data, 0};
                 Tarn::Plan::Shape::ResolveVertexIndex(cursor);
                 Tarn::Plan::Shape::InsertVertices(cursor, 2, double3{12, 0, -5}, 1);
                 // The position names vertex 1, the one before the insert, while InsertVertices
                 // was given 2, the index of the new vertex itself.
                 CommandManager::Get().Push<CommandPlanShapeVertexAdd>(
                         CommandAction::Applied, &ShapeOf(f.g1), Tarn::ShapePosition{1, 1, 0});
                 CommandManager::Get().Flush();
             },
             [](CommandFixture& f) {
                 ASSERT_EQ(ShapeOf(f.g1).data.vertices.size(), 5u);
                 EXPECT_EQ(ShapeOf(f.g1).data.vertices[2], (double3{12, 0, -5}));
             }},
            {"remove vertex 2",
             [](CommandFixture& f) {
                 Tarn::ShapeCursor cursor{&ShapeOf(f.g1).data, 0};
                 Tarn::Plan::Shape::ResolveVertexIndex(cursor);
                 // Copied before the removal. The command needs the coordinates for its undo, and
                 // afterwards they are no longer in the shape.
                 const double3 removed = ShapeOf(f.g1).data.vertices[2];
                 Tarn::Plan::Shape::RemoveVertex(cursor, 2);
                 f.g1->notifyDependents(); // the plan view tells the dependents itself
                 // Here the position names the removed vertex itself, 2, unlike the add command,
                 // which names the vertex before. The null stands for a vertex without a link.
                 CommandManager::Get().Push<CommandPlanShapeVertexRemove>(
                         CommandAction::Applied, &ShapeOf(f.g1), nullptr, removed,
                         Tarn::ShapePosition{2, 2, 0}, false);
                 CommandManager::Get().Flush();
             },
             nullptr},
            {"translate a vertex",
             [](CommandFixture& f) {
                 // The data is changed first and the same offset is then recorded as Applied. If
                 // the two differed, undo would leave the vertex away from its old place.
                 ShapeOf(f.g1).data.vertices[3] += double3{0, 0, -2};
                 CommandManager::Get().Push<CommandPlanShapeVertexTranslate>(
                         CommandAction::Applied, &ShapeOf(f.g1), double3{0, 0, -2}, 3u);
                 CommandManager::Get().Flush();
             },
             nullptr},
            {"translate an edge",
             [](CommandFixture& f) {
                 RunCommand<CommandPlanShapeEdgeTranslate>(&ShapeOf(f.g2), double3{1, 0, 0}, 1u);
             },
             [](CommandFixture& f) {
                 // Edge 1 joins vertices 1 and 2, so both move from x = 30 to 31.
                 EXPECT_EQ(ShapeOf(f.g2).data.vertices[1], (double3{31, 0, 0}));
                 EXPECT_EQ(ShapeOf(f.g2).data.vertices[2], (double3{31, 0, -10}));
             }},
            {"cancel empties the shape",
             [](CommandFixture& f) {
                 RunCommand<CommandPlanShapeConfirmOrCancel<1>>(&ShapeOf(f.g1));
             },
             [](CommandFixture& f) {
                 // Vertices and segments are both emptied, so the command has to keep both for
                 // undo to rebuild the shape.
                 EXPECT_TRUE(ShapeOf(f.g1).data.vertices.empty());
                 EXPECT_TRUE(ShapeOf(f.g1).data.segments.empty());
             }},
            {"translate a plan object",
             [](CommandFixture& f) {
                 RunCommand<CommandPlanObjectTranslate>(f.n2->planObject(), double3{0, 0, 4});
             },
             nullptr},
            {"translate a mixed selection leaves edges out",
             [](CommandFixture& f) {
                 // Three objects are passed in but only two are moved, as the edge has no position
                 // of its own to shift.
                 Tarn::Plan::Object* objects[] = {f.g1->planObject(), f.e1->planObject(),
                                                  f.n3->planObject()};
                 RunCommand<CommandPlanObjectTranslateMultiple>(objects, 3u, double3{2, 0, 0});
             },
             [](CommandFixture& f) {
                 // G1 moves by its vertices, the first going from x = 0 to 2, and N3 by its point,
                 // going from 30 to 32.
                 EXPECT_EQ(ShapeOf(f.g1).data.vertices[0], (double3{2, 0, 0}));
                 EXPECT_EQ(f.n3->GetPlanNode()->point, (double3{32, 0, -1}));
             }},
            {"rotate two shapes about their common centre",
             [](CommandFixture& f) {
                 Item* items[] = {f.g1, f.g2};
                 // M_PI / 2 is only close to a quarter turn in floating point, and still the dump
                 // after undo has to equal the first one.
                 const mat4 quarter = mat4::rotation(M_PI / 2, double3{0, 1, 0});
                 CommandManager::Get().Push<CommandPlanObjectTransformMultiple>(
                         CommandAction::Redo, items, 2u, quarter, kPivotBoundsCenter);
                 CommandManager::Get().Flush();
             },
             [](CommandFixture& f) {
                 auto* command = static_cast<CommandPlanObjectTransformMultiple*>(
                         CommandManager::Get().History().Current()->command);
                 ASSERT_EQ(command->GetEntries().size(), 2u);
                 // Together the shapes span x from 0 to 30 and z from -10 to 0, so both turn about
                 // (15, 0, -5). The first entry is checked because the centre of G1 alone would be
                 // (5, 0, -5).
                 EXPECT_EQ(command->GetEntries()[0].pivot, (double3{15, 0, -5}));
             }},
    };
    for (const Row& row : rows) ExpectRoundTrip(row);
}
