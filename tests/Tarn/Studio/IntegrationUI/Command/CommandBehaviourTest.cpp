// Merging of drags and transforms, pivots, edge cases of the graph and shape commands, and the
// life of objects taken out of the document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <math/mat4.h>

#include "CommandTestSupport.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/Command/CommandOpenMergeSession.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkOrUnlinkJoint.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeMerge.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTransformMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexAdd.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupUngroup.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;

namespace {

// Steps pushed after this call fold into one history entry as long as they edit the same object.
// Pair it with CloseSession, so that the fold ends with the drag.
void OpenSession() { Manager().OpenMergeSession(); }

// The flush comes after the close, so a test may read the history straight after this call with
// nothing left waiting in the queue.
void CloseSession() {
    Manager().CloseMergeSession();
    Manager().Flush();
}

// Column 3 of a filament matrix holds the translation. Reading it from the scene node, not from
// the item, also proves that an edit reached the scene.
double3 PositionOf(ModelItem* item) { return item->node()->getTransform()[3].xyz; }

} // namespace

// Each step is flushed by itself, so folding has to work against an entry already in the history
// and not just among queued commands. The merged entry adds up the offsets: 1000 steps of 0.01 and
// -0.02 give 10 and -20.
TEST(CommandMerging, AThousandDragStepsAreOneEntryWhoseUndoReturnsToTheStart) {
    CommandFixture f;
    const double3 start = PositionOf(f.m3);
    OpenSession();
    for (int step = 0; step < 1000; ++step) {
        const float3 offset{0.01f, 0.0f, -0.02f};
        f.m3->translate(double3(offset)); // the gizmo moves the item, then records the step
        // Applied records a change that is already made. With Redo the command would move the item
        // a second time, and the undo at the end would miss the start position.
        Manager().Push<CommandItemTranslate>(CommandAction::Applied, f.m3, offset);
        Manager().Flush();
    }
    CloseSession();
    ASSERT_EQ(Manager().History().Size(), 1);
    // The cast is unchecked. It holds because the line above has made sure of a single entry, and
    // only translate commands were pushed.
    const auto* entry = static_cast<CommandItemTranslate*>(Manager().History().Current()->command);
    // A tolerance is needed, since 0.01 and 0.02 have no exact binary form and the error grows
    // over a thousand additions.
    EXPECT_NEAR(entry->GetOffset().x, 10.0f, 1e-3f);
    EXPECT_NEAR(entry->GetOffset().z, -20.0f, 1e-3f);

    Undo();
    const double3 back = PositionOf(f.m3);
    EXPECT_NEAR(back.x, start.x, 1e-3);
    EXPECT_NEAR(back.y, start.y, 1e-3);
    EXPECT_NEAR(back.z, start.z, 1e-3);
}

// Transforms hold whole matrices, so folding them neither adds nor multiplies: start to 1, 1 to 2
// and 2 to 3 become start to 3. Nothing is recomputed, which is why the comparisons can be exact.
TEST(CommandMerging, TransformsKeepTheFirstBeforeAndTheLastAfter) {
    CommandFixture f;
    const mat4 before = f.m3->transform();
    OpenSession();
    for (double x : {1.0, 2.0, 3.0}) {
        // Has to be read before setTransform. Read later it would equal `next`, and the merged
        // entry would lose the matrix that undo returns to.
        const mat4 previous = f.m3->transform();
        const mat4 next = mat4::translation(double3{x, 0, 0});
        f.m3->setTransform(next);
        Manager().Push<CommandItemTransform>(CommandAction::Applied, f.m3, previous, next);
        Manager().Flush();
    }
    CloseSession();
    ASSERT_EQ(Manager().History().Size(), 1);
    const auto* entry = static_cast<CommandItemTransform*>(Manager().History().Current()->command);
    EXPECT_EQ(entry->GetBefore(), before);
    // x is 3, the last position, and not the sum 1 + 2 + 3 = 6.
    EXPECT_EQ(entry->GetAfter(), mat4::translation(double3{3, 0, 0}));
    Undo();
    EXPECT_EQ(f.m3->transform(), before);
}

TEST(CommandMerging, ADragOfAnotherObjectDoesNotFoldIntoTheLastEntry) {
    CommandFixture f;
    // A translate made outside any session, then a drag of another item.
    RunCommand<CommandItemTranslate>(f.m1, float3{1, 0, 0});
    // The session opens while the entry of m1 is the newest in the history. The first step of m2
    // must start an entry of its own, and only the second step may fold into it.
    OpenSession();
    RunCommand<CommandItemTranslate>(f.m2, float3{0, 0, 5});
    RunCommand<CommandItemTranslate>(f.m2, float3{0, 0, 5});
    CloseSession();
    EXPECT_EQ(Manager().History().Size(), 2);
    // One undo takes back both steps of m2, 5 + 5 along z, and leaves the earlier move of m1 in
    // place.
    Undo();
    EXPECT_EQ(PositionOf(f.m2), (double3{0, 0, 0}));
    EXPECT_EQ(PositionOf(f.m1), (double3{1, 0, 0}));
}

// The vertex is written directly in the shape's data and the command only records it. Twenty steps
// of 0.5 make 10, and as halves are exact in binary the undone vertex can be compared without a
// tolerance.
TEST(CommandMerging, AVertexDragOverTwentyFramesIsOneEntry) {
    CommandFixture f;
    Tarn::Plan::Shape& shape = *f.g1->GetPlanShape();
    const double3 start = shape.data.vertices[2];
    OpenSession();
    for (int frame = 0; frame < 20; ++frame) {
        shape.data.vertices[2] += double3{0.5, 0, 0};
        Manager().Push<CommandPlanShapeVertexTranslate>(CommandAction::Applied, &shape,
                                                        double3{0.5, 0, 0}, 2u);
        Manager().Flush();
    }
    CloseSession();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), "Shape - Translate Vertex");
    Undo();
    EXPECT_EQ(shape.data.vertices[2], start);
}

// The commands are built directly and not pushed, so the pivots and entries checked here come from
// the constructor alone. The identity matrix will do, because no point is ever turned.
TEST(PlanTransform, PivotsOfTheThreeModes) {
    CommandFixture f;
    // Mode 2: squares of side 2 centred at (10, 0, 10) and (20, 0, 10).
    auto square = [&f](double x, double z) {
        // The geometry gets its layer and name here; its corners are replaced just below by a ring
        // of side 2 around (x, z).
        GeometryItem* geometry = f.AddSquare(f.l2, "sq", x - 1, z + 1);
        Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*geometry);
        data.vertices = {
                {x - 1, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z - 1}, {x - 1, 0, z - 1}};
        // Writing the vertices directly raises no flag, so the shape is marked as changed by hand.
        geometry->GetPlanShape()->flags |= Tarn::Plan::Object::Changed;
        return geometry;
    };
    Item* squares[] = {square(10, 10), square(20, 10)};
    CommandPlanObjectTransformMultiple bounds(squares, 2, mat4(), kPivotBoundsCenter);
    ASSERT_EQ(bounds.GetEntries().size(), 2u);
    // The box around both squares spans x from 9 to 21 and z from 9 to 11, which puts its centre
    // at (15, 0, 10). Looking at the second entry shows that the pivot is shared and is not that
    // square's own centre at x = 20.
    EXPECT_EQ(bounds.GetEntries()[1].pivot, (double3{15, 0, 10}));

    // Mode 1: nodes at x = 0, 3 and 9.
    Item* nodes[] = {f.n1, f.n2, f.n3};
    f.n1->GetPlanNode()->point = {0, 0, 0};
    f.n2->GetPlanNode()->point = {3, 0, 0};
    f.n3->GetPlanNode()->point = {9, 0, 0};
    CommandPlanObjectTransformMultiple mean(nodes, 3, mat4(), kPivotMeanPosition);
    // (0 + 3 + 9) / 3 = 4. The middle of the range would be 4.5, so these positions tell the mean
    // apart from the bounds centre.
    EXPECT_DOUBLE_EQ(mean.GetEntries()[2].pivot.x, 4.0);

    // Mode 0: each its own position.
    CommandPlanObjectTransformMultiple own(nodes, 3, mat4(), kPivotOwnPosition);
    EXPECT_DOUBLE_EQ(own.GetEntries()[2].pivot.x, 9.0);

    // A mixed selection leaves the edge out.
    Item* mixed[] = {f.n1, f.e1, f.g1};
    CommandPlanObjectTransformMultiple partial(mixed, 3, mat4(), kPivotOwnPosition);
    // The two entries left are a node and a geometry, which are of different classes even without
    // the edge.
    EXPECT_FALSE(partial.IsSameClass());
    EXPECT_EQ(partial.GetEntries().size(), 2u);
}

// The matrices are multiplied when the entries fold, so turns of 10 and 20 degrees become one of
// 30. That is right only while both steps share a pivot: the two nodes average to (5, 0, 0), and
// turning them about that point leaves their average where it was.
TEST(PlanTransform, TwoMergedRotationsAreOneRotationAboutTheFirstPivot) {
    CommandFixture f;
    Item* nodes[] = {f.n2};
    f.n2->GetPlanNode()->point = {10, 0, 0};
    Item* pivotless[] = {f.n2, f.n3};
    f.n3->GetPlanNode()->point = {0, 0, 0};
    (void)nodes;
    const double degree = M_PI / 180.0;
    OpenSession();
    for (double angle : {10.0, 20.0}) {
        // Redo lets the command turn the nodes itself. As each step is flushed, the second command
        // works out its pivot from positions that are already turned.
        Manager().Push<CommandPlanObjectTransformMultiple>(
                CommandAction::Redo, pivotless, 2u,
                mat4::rotation(angle * degree, double3{0, 1, 0}), kPivotMeanPosition);
        Manager().Flush();
    }
    CloseSession();
    ASSERT_EQ(Manager().History().Size(), 1);
    const auto* entry = static_cast<CommandPlanObjectTransformMultiple*>(
            Manager().History().Current()->command);
    const mat4 expected = mat4::rotation(30.0 * degree, double3{0, 1, 0});
    // Compares just the 3 by 3 rotation part. The tolerance covers the rounding between a product
    // of two matrices and a matrix built from 30 degrees at once.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(entry->GetMatrix()[column][row], expected[column][row], 1e-12);
        }
    }
    Undo();
    EXPECT_NEAR(f.n2->GetPlanNode()->point.x, 10.0, 1e-9);
    EXPECT_NEAR(f.n2->GetPlanNode()->point.z, 0.0, 1e-9);
    EXPECT_NEAR(f.n3->GetPlanNode()->point.x, 0.0, 1e-9);
}

TEST(PlanShape, EdgeMidpoints) {
    CommandFixture f;
    const Tarn::Plan::Shape& shape = *f.g1->GetPlanShape();
    // Edge i runs from vertex i to the next one, so edge 0 joins (0, 0, 0) and (10, 0, 0).
    EXPECT_EQ(shape.edgeMidpoint(0), (double3{5, 0, 0}));
    EXPECT_EQ(shape.edgeMidpoint(3), (double3{0, 0, -5})); // the closing edge of the ring
    // The ring has edges 0 to 3. An index outside that range gives the origin and no error, so the
    // result alone doesn't tell a bad index from an edge centred there.
    EXPECT_EQ(shape.edgeMidpoint(4), (double3{0, 0, 0}));
    EXPECT_EQ(shape.edgeMidpoint(-1), (double3{0, 0, 0}));
}

// `links` runs parallel to the vertices, one slot for each, and a null slot means no link.
// Whatever inserts or takes out a vertex has to do the same to its slot, or every later link would
// belong to the wrong vertex.
TEST(PlanShape, AnAddedVertexAndItsLinkComeBackToTheirPlaces) {
    CommandFixture f;
    Tarn::Plan::Shape& shape = *f.g1->GetPlanShape();
    Tarn::Plan::Object* anchor = f.n2->planObject();
    shape.links = {nullptr, nullptr, nullptr, nullptr};
    Tarn::ShapeCursor cursor{&shape.data, 0};
    Tarn::Plan::Shape::ResolveVertexIndex(cursor);
    Tarn::Plan::Shape::InsertVertices(cursor, 1, double3{5, 0, 1}, 1);
    // Same index as the new vertex, so that the slot and the vertex stay paired.
    shape.links.insert(shape.links.begin() + 1, anchor);
    // Cleared after the edit and before the push, so the flag found on p1 below was raised by the
    // command.
    ClearChangeFlags(*f.project);
    // The position names the vertex before the new one: 0 here, for a vertex that was inserted at
    // 1.
    auto* command = Manager().Push<CommandPlanShapeVertexAdd>(CommandAction::Applied, &shape,
                                                              Tarn::ShapePosition{0, 0, 0});
    Manager().Flush();
    EXPECT_TRUE(command->HasLink());
    EXPECT_NE(f.p1->pending & POIItem::kPendingGeometry, 0u)
            << "the geometry's dependents are told";

    Undo();
    EXPECT_EQ(shape.data.vertices.size(), 4u);
    EXPECT_EQ(shape.links, (std::vector<Tarn::Plan::Object*>{nullptr, nullptr, nullptr, nullptr}));
    Redo();
    ASSERT_EQ(shape.data.vertices.size(), 5u);
    EXPECT_EQ(shape.data.vertices[1], (double3{5, 0, 1}));
    EXPECT_EQ(shape.links[1], anchor);
}

TEST(GraphMerge, AnEdgeFromBToAComesBackFromBToA) {
    CommandFixture f;
    // E1 runs N1 -> N2; merging N1 (B) into N2 (A) makes it a loop at N2 and undo turns it back.
    RunCommand<CommandGraphNodeMerge>(f.n2, f.n1);
    EXPECT_EQ(f.e1->from, f.n2);
    EXPECT_EQ(f.e1->to, f.n2);
    // The link table has to follow the geometry pointer. N2 took G1 over from N1, so the set of G1
    // now holds N2 and no longer N1.
    EXPECT_EQ(f.project->links.Find(f.g1)->count(f.n2), 1u);
    EXPECT_EQ(f.project->links.Find(f.g1)->count(f.n1), 0u);
    Undo();
    EXPECT_EQ(f.e1->from, f.n1);
    EXPECT_EQ(f.e1->to, f.n2);
    EXPECT_EQ(f.n1->geometry, f.g1);
    EXPECT_EQ(f.n2->geometry, nullptr);
    // N1 returns to its old position in the layer, not to the end of the list.
    EXPECT_EQ(f.l1->items[4], f.n1);
}

// A joint has one value in each direction, here 2 and 3. Template argument 0 links and 1 unlinks.
// A newly made joint would get 1, so the values show that the link left the existing joint alone
// and that undo did not remove it.
TEST(GraphJoints, LinkingAnExistingJointKeepsItThroughUndo) {
    CommandFixture f;
    RunCommand<CommandGraphNodeLinkOrUnlinkJoint<0>>(f.n1, f.n2);
    EXPECT_EQ(f.n1->joints.at(f.n2), 2.0f);
    EXPECT_EQ(f.n2->joints.at(f.n1), 3.0f);
    Undo();
    EXPECT_EQ(f.n1->joints.at(f.n2), 2.0f);
    EXPECT_EQ(f.n2->joints.at(f.n1), 3.0f);

    // Unlinking a joint that does not exist adds none on undo.
    RunCommand<CommandGraphNodeLinkOrUnlinkJoint<1>>(f.n1, f.n3);
    Undo();
    EXPECT_EQ(f.n1->joints.count(f.n3), 0u);
    EXPECT_EQ(f.n3->joints.count(f.n1), 0u);
}

TEST(StageUngroup, AFirstGroupComesBackFirst) {
    CommandFixture f;
    // root: S1, GA, GB -> put GA first.
    f.root->children = {f.ga, f.s1, f.gb};
    // Taken after the list was rearranged, so undo is measured against the order with GA first.
    const std::string before = DumpDocument(*f.project, false);
    RunCommand<CommandStageGroupUngroup>(f.ga);
    EXPECT_EQ(f.root->children, (std::vector<StageGroupable*>{f.s1, f.gb, f.s2}));
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), before);
}

// A removed object lives as long as a command can bring it back, then it is destroyed once.
TEST(RemovedObjects, AreDestroyedWhenTheHistoryDropsTheirCommand) {
    struct Case {
        const char* name;
        void (*drop)(CommandFixture&);
    };
    const Case cases[] = {
            {"the history limit",
             [](CommandFixture& f) {
                 // Every run outside a session adds an entry. Forty of them after the two removals
                 // push both removals out of the history.
                 for (int i = 0; i < 40; ++i)
                     RunCommand<CommandItemTranslate>(f.m1, float3{1, 0, 0});
             }},
            {"a new branch after undo",
             [](CommandFixture& f) {
                 Undo();
                 Redo(); // brings it back out
                 Undo();
                 // A new command discards what could still be redone, which at this point is the
                 // layer removal.
                 RunCommand<CommandItemTranslate>(f.m3, float3{1, 0, 0});
             }},
            {"a reset", [](CommandFixture&) { Manager().Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        // Records are kept because they can still be asked after their object is destroyed. The
        // item and layer pointers must not be followed once the history may have dropped their
        // commands.
        const ReferenceInfo* item = f.m2->GetRecord();
        const ReferenceInfo* layer = f.l2->GetRecord();
        const ReferenceInfo* layerItem = f.m3->GetRecord();
        const Tarn::UUID uuid = f.m2->GetUUID();
        RunCommand<CommandItemAddOrRemove<1>>(f.project, f.l1, f.m2);
        RunCommand<CommandLayerAddOrRemove<1>>(f.project, f.s1, f.l2);
        // The removals are still in the history and could be undone, so nothing may be destroyed
        // yet.
        EXPECT_FALSE(item->IsDisposed());
        EXPECT_FALSE(layer->IsDisposed());
        // The expectations hang on the text of the case name; renaming that case means changing
        // this line too.
        const bool undoneBranch = std::string(c.name) == "a new branch after undo";
        c.drop(f);
        if (undoneBranch) {
            // Only the layer removal was undone and dropped: the layer is back in the document.
            EXPECT_FALSE(layer->IsDisposed());
            EXPECT_FALSE(item->IsDisposed());
        } else {
            EXPECT_TRUE(item->IsDisposed());
            EXPECT_TRUE(layer->IsDisposed());
            EXPECT_TRUE(layerItem->IsDisposed()) << "a destroyed layer takes its items along";
            EXPECT_EQ(f.project->FindObject(uuid), nullptr);
        }
    }
}

TEST(RemovedObjects, AnUndoneAddDroppedFromTheHistoryDestroysItsNewObject) {
    CommandFixture f;
    auto* created = Project::CreateItem<ModelItem>(f.project, "new");
    const ReferenceInfo* record = created->GetRecord();
    auto* stage = Project::CreateItem<Stage>(f.project, "new stage");
    const ReferenceInfo* stageRecord = stage->GetRecord();
    RunCommand<CommandItemAddOrRemove<0>>(f.project, f.l1, created);
    RunCommand<CommandStageGroupableAddOrRemove<0>>(stage, f.gb);
    // Both adds are now undone but can still be redone, so the new item and the new stage have to
    // stay alive.
    Undo();
    Undo();
    EXPECT_FALSE(record->IsDisposed());
    // Discards both undone adds at once. No list of the document holds their objects, so they are
    // destroyed with the commands.
    RunCommand<CommandItemTranslate>(f.m1, float3{1, 0, 0});
    EXPECT_TRUE(record->IsDisposed());
    EXPECT_TRUE(stageRecord->IsDisposed());
    EXPECT_EQ(f.l1->items.size(), 7u);
}

TEST(RemovedObjects, ABatchReleasesWhatItsChildrenTookOut) {
    CommandFixture f;
    const ReferenceInfo* edge = f.e1->GetRecord();
    const ReferenceInfo* node = f.n1->GetRecord();
    // Both removals become children of one entry, so they are undone together and also leave the
    // history together.
    Manager().BeginBatch("Remove node");
    Manager().Push<CommandItemAddOrRemove<1>>(CommandAction::Redo, f.project, f.l1, f.e1);
    Manager().Push<CommandItemAddOrRemove<1>>(CommandAction::Redo, f.project, f.l1, f.n1);
    Manager().EndBatch();
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_EQ(f.n2->edges.count(f.e1), 0u);
    // With the batch that makes 33 entries, enough to push the batch out as the oldest.
    for (int i = 0; i < 32; ++i) RunCommand<CommandItemTranslate>(f.m3, float3{1, 0, 0});
    EXPECT_TRUE(edge->IsDisposed());
    EXPECT_TRUE(node->IsDisposed());
    // N1 serves only as a key here and is not followed, for the node is already destroyed.
    EXPECT_EQ(f.n2->joints.count(f.n1), 0u) << "a destroyed node leaves its partners' joints";
}

// Both ends of the loop have to be moved, yet the edge set of A holds it once. The loop starts in
// L2 while N2 lies in L1, so undo has to restore the layer and the place in it as well.
TEST(GraphMerge, ALoopAtBBecomesALoopAtAAndNothingPointsAtB) {
    CommandFixture f;
    GraphEdgeItem* loop = f.AddEdge(f.l2, "loop", f.n1, f.n1);
    RunCommand<CommandGraphNodeMerge>(f.n2, f.n1);
    EXPECT_EQ(loop->from, f.n2);
    EXPECT_EQ(loop->to, f.n2);
    EXPECT_EQ(f.n2->edges.count(loop), 1u);
    EXPECT_EQ(loop->GetParent(), f.l1) << "the edge moved to the kept node's layer";
    EXPECT_EQ(f.l1->items.back(), loop);
    Undo();
    EXPECT_EQ(loop->from, f.n1);
    EXPECT_EQ(loop->to, f.n1);
    EXPECT_EQ(loop->GetParent(), f.l2);
    EXPECT_EQ(f.l2->items.back(), loop);
}

// Hidden by the author, shown again and then removed, an item is out of the document: the project
// file leaves it out (what `isInDocument` answers is what it writes). Undoing the removal brings
// it back shown, as its author left it.
TEST(RemovedObjects, AnItemHiddenShownAndRemovedIsOutOfTheDocument) {
    CommandFixture f;
    ModelItem* item = f.m2;
    // The second field is the wanted state: true hides the item, false shows it.
    const VisibilityChange hide[] = {{item, true}};
    const VisibilityChange show[] = {{item, false}};
    ASSERT_TRUE(ChangeVisibility(hide));
    EXPECT_TRUE(item->isHidden());
    EXPECT_NE(item->state & Statable::kHiddenByAuthor, 0u);
    EXPECT_TRUE(item->isInDocument()); // hidden by its author, still saved
    ASSERT_TRUE(ChangeVisibility(show));
    EXPECT_FALSE(item->isHidden());
    // If the flag stayed set, the hiding done by a later removal would look like the author's own,
    // and the removed item would still count as part of the document.
    EXPECT_EQ(item->state & Statable::kHiddenByAuthor, 0u) << "showing clears the author's flag";

    RunCommand<CommandItemAddOrRemove<1>>(f.project, f.l1, item);
    EXPECT_TRUE(item->isHidden());
    EXPECT_FALSE(item->isInDocument()) << "a removed item would still be written";
    EXPECT_EQ(std::count(f.l1->items.begin(), f.l1->items.end(), item), 0);

    Undo();
    EXPECT_TRUE(item->isInDocument());
    EXPECT_FALSE(item->isHidden()) << "back as its author left it: shown";

    // The same straight on the object, as the file reader does it.
    EXPECT_TRUE(item->SetHiddenByAuthor(true));
    EXPECT_TRUE(item->SetHiddenByAuthor(false));
    EXPECT_EQ(item->state & (Statable::kHidden | Statable::kHiddenByAuthor), 0u);
    // The result says whether the state changed, not whether the item is hidden.
    EXPECT_FALSE(item->SetHiddenByAuthor(false)); // nothing changed
}
