/*
 * Plays drawing clicks and edits through PlanCommiter against a small document and checks items,
 * history and undo. Points gather in a drawing shape without history entries of their own; a
 * closing click or a confirm turns them into items of the commiter's layer, records one entry and
 * empties the drawing. Undo removes the items and gives the drawing its points back. The tests
 * flush the manager before they read the history, because commands enter it there. Those that set
 * the interaction mode return it to Navigation at the end, as the context is shared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/ObjectSet.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/Command/CommandBatch.h"
#include "Tarn/Studio/IntegrationUI/Command/PlanCommiter.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;

namespace {

// Names the entry the history stands at. Without one the result is empty, so a comparison fails
// instead of reading through null.
std::string EntryName() {
    const CommandHistory::Entry* entry = Manager().History().Current();
    return entry != nullptr ? entry->command->name() : std::string();
}

// Clicks the points in turn, flushing after each like the view does once per frame.
void Click(PlanCommiter& commiter, Tarn::Plan::Shape& drawing, const std::vector<double3>& points,
           std::int32_t mode) {
    // Results are ignored here, so a refused point passes silently; tests that expect a refusal
    // call the commiter themselves.
    for (const double3& p : points) {
        if (mode == 1) {
            // The last two arguments say whether the point was clicked and whether the drawing is
            // confirmed.
            commiter.addShapeVertex(drawing, p, true, false);
        } else {
            commiter.commitTwoPointShape(drawing, p, mode, true);
        }
        Manager().Flush();
    }
}

} // namespace

TEST(PlanCommiter, DrawingAPolygonIsOneEntryAndUndoGivesTheDrawingBack) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(InteractionMode::ShapeDrawing);
    Tarn::Plan::Shape drawing;
    PlanCommiter commiter(f.l1);
    const std::size_t items = f.l1->items.size();
    const int entries = Manager().History().Size();
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}}, 1);
    ASSERT_EQ(drawing.vertexCount(), 3);
    EXPECT_EQ(Manager().History().Size(), entries); // the clicks themselves are no entries

    // Enter with three vertices commits; a click on the first vertex does the same.
    Click(commiter, drawing, {{0, 0, -3}, {0, 0, 0}}, 1);
    ASSERT_EQ(f.l1->items.size(), items + 1);
    auto* room = dynamic_cast<GeometryItem*>(f.l1->items.back());
    ASSERT_NE(room, nullptr);
    const auto& data = GeometryItem::GetShapeData(*room);
    // The click on the first vertex closed the outline without being added: four vertices are
    // stored, not five.
    EXPECT_EQ(data.vertices, (std::vector<double3>{{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, -3}}));
    // The mask keeps the kind bits and leaves the other flags out of the comparison.
    EXPECT_EQ(data.flags & 0xE, Tarn::Impl::FeatureD::KindPolygons);
    ASSERT_EQ(data.segments.size(), 1u);
    EXPECT_EQ(data.segments[0].count, 4);
    EXPECT_EQ(data.segments[0].kind, Tarn::Impl::FeatureSegment::Contour);
    EXPECT_EQ(drawing.vertexCount(), 0);
    EXPECT_EQ(EntryName(), "Shape - Confirm");
    EXPECT_EQ(Manager().History().Size(), entries + 1);

    Undo();
    EXPECT_EQ(f.l1->items.size(), items);
    // The drawing comes back as it stood before the closing click, with its four points.
    EXPECT_EQ(drawing.vertexCount(), 4);
    // The history stands again at the last entry from before the commit, whose index is one less
    // than the old count.
    EXPECT_EQ(Manager().History().CurrentIndex(), entries - 1);
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

TEST(PlanCommiter, ConfirmNeedsEnoughVerticesAndALayer) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(InteractionMode::ShapeDrawing);
    Tarn::Plan::Shape drawing;
    PlanCommiter commiter(f.l1);
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}}, 1);
    const int entries = Manager().History().Size();
    EXPECT_FALSE(commiter.addShapeVertex(drawing, {}, false, true));  // two vertices: no area
    EXPECT_FALSE(commiter.addShapeVertex(drawing, {}, false, false)); // nothing asked
    // A point on the last one, or one that makes the outline cross itself, is refused.
    EXPECT_FALSE(commiter.addShapeVertex(drawing, {4, 0, 0}, true, false));
    Click(commiter, drawing, {{4, 0, -3}}, 1);
    // The new edge from x 4, z -3 to x 2, z 1 would cut the first side, which runs along z = 0
    // from x 0 to 4, at x = 2.5.
    EXPECT_FALSE(commiter.addShapeVertex(drawing, {2, 0, 1}, true, false));
    Manager().Flush();

    // Without a layer nothing is created and the drawing stays.
    PlanCommiter nowhere(nullptr);
    // Three vertices would be enough, so only the null layer makes this fail; the points are kept
    // for the valid confirm below.
    EXPECT_FALSE(nowhere.addShapeVertex(drawing, {}, false, true));
    Manager().Flush();
    EXPECT_EQ(drawing.vertexCount(), 3);
    EXPECT_EQ(Manager().History().Size(), entries);

    EXPECT_TRUE(commiter.addShapeVertex(drawing, {}, false, true));
    Manager().Flush();
    EXPECT_EQ(drawing.vertexCount(), 0);
    EXPECT_EQ(EntryName(), "Shape - Confirm");
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

TEST(PlanCommiter, RectanglesAndEllipsesFromThreeClicks) {
    CommandFixture f;
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        // The same number serves the context and the commit call: 2 draws rectangles, 3 ellipses.
        DocumentContext::Instance().SetCurrentMode(mode);
        Tarn::Plan::Shape drawing;
        PlanCommiter commiter(f.l2);
        const std::size_t items = f.l2->items.size();
        // For the rectangle, the first two clicks fix one side, from x 0 to 2, and the third gives
        // the depth of 1 and commits at once.
        Click(commiter, drawing, {{0, 0, 0}, {2, 0, 0}, {2, 0, -1}}, mode);
        ASSERT_EQ(f.l2->items.size(), items + 1);
        auto* shape = dynamic_cast<GeometryItem*>(f.l2->items.back());
        ASSERT_NE(shape, nullptr);
        const auto& vertices = GeometryItem::GetShapeData(*shape).vertices;
        if (mode == 2) {
            EXPECT_EQ(vertices,
                      (std::vector<double3>{{0, 0, 0}, {2, 0, 0}, {2, 0, -1}, {0, 0, -1}}));
        } else {
            EXPECT_EQ(vertices.size(), 32u);
        }
        EXPECT_EQ(drawing.vertexCount(), 0);
        Undo();
        EXPECT_EQ(f.l2->items.size(), items);
        // Undo returns to the state before the third click, so the last point can be chosen anew.
        EXPECT_EQ(drawing.vertexCount(), 2);
    }
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

TEST(PlanCommiter, ShapesAsLinesCloseByRepeatingTheFirstVertex) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(InteractionMode::ShapeDrawing);
    // The second argument makes the commiter store outlines as lines instead of areas.
    PlanCommiter commiter(f.l1, true);
    Tarn::Plan::Shape drawing;
    // Enter with two vertices commits an open line.
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}}, 1);
    // Two vertices suffice for a line, where an area needs three. The empty point is not added, as
    // the count of 2 below shows.
    ASSERT_TRUE(commiter.addShapeVertex(drawing, {}, false, true));
    Manager().Flush();
    auto* line = dynamic_cast<GeometryItem*>(f.l1->items.back());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GeometryItem::GetShapeData(*line).vertices.size(), 2u);
    EXPECT_EQ(GeometryItem::GetShapeData(*line).flags & 0xE, Tarn::Impl::FeatureD::KindLines);
    EXPECT_EQ(GeometryItem::GetShapeData(*line).segments[0].kind,
              Tarn::Impl::FeatureSegment::LineStrip);
    // A click on the first vertex closes the line.
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, 0}}, 1);
    auto* ring = dynamic_cast<GeometryItem*>(f.l1->items.back());
    ASSERT_NE(ring, line);
    // A line strip has no implied closing side, so the first vertex is stored again at the end; a
    // polygon from these clicks would hold only three.
    EXPECT_EQ(GeometryItem::GetShapeData(*ring).vertices,
              (std::vector<double3>{{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, 0}}));
    // A rectangle as lines has five vertices.
    DocumentContext::Instance().SetCurrentMode(InteractionMode::RectangleDrawing);
    Click(commiter, drawing, {{0, 0, 0}, {2, 0, 0}, {2, 0, -1}}, 2);
    EXPECT_EQ(GeometryItem::GetShapeData(*dynamic_cast<GeometryItem*>(f.l1->items.back()))
                      .vertices.size(),
              5u);
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

TEST(PlanCommiter, EditingRemovesAndInsertsVerticesUndoably) {
    CommandFixture f;
    // These calls edit the shape of an existing item in place, with no drawing or layer involved.
    Tarn::Plan::Shape* square = f.g1->GetPlanShape();
    // This is a copy, as the edits below change the shape's own record.
    const Tarn::Impl::FeatureD before = square->data;
    ASSERT_EQ(square->vertexCount(), 4);

    ASSERT_TRUE(PlanCommiter::removeShapeVertex(*square, 1));
    Manager().Flush();
    EXPECT_EQ(square->vertexCount(), 3);
    EXPECT_EQ(EntryName(), "Shape - Remove Vertex");
    // Three vertices are the least a shape keeps.
    EXPECT_FALSE(PlanCommiter::removeShapeVertex(*square, 0));
    Undo();
    // Triangles are derived and rebuilt later; the record itself is restored.
    EXPECT_EQ(square->data.vertices, before.vertices);
    EXPECT_EQ(square->data.segments, before.segments);

    // The square has indexes 0 to 3, so 7 names no vertex.
    EXPECT_FALSE(PlanCommiter::removeShapeVertex(*square, 7));
    // The index names the vertex before the new one: inserting at 0 puts the midpoint of the first
    // side at index 1 and moves the later vertices up by one.
    ASSERT_TRUE(PlanCommiter::insertShapeVertex(
            *square, 0, before.vertices[0] * 0.5 + before.vertices[1] * 0.5));
    Manager().Flush();
    ASSERT_EQ(square->vertexCount(), 5);
    EXPECT_EQ(square->data.vertices[1], before.vertices[0] * 0.5 + before.vertices[1] * 0.5);
    // The ring has to grow with the vertices, or the last one would fall outside the segment.
    EXPECT_EQ(square->data.segments[0].count, 5);
    EXPECT_EQ(EntryName(), "Shape - Add Vertex");
    Undo();
    // Triangles are derived and rebuilt later; the record itself is restored.
    EXPECT_EQ(square->data.vertices, before.vertices);
    EXPECT_EQ(square->data.segments, before.segments);
    EXPECT_FALSE(PlanCommiter::insertShapeVertex(*square, 9, {}));
}

namespace {

// A 1 x 1 square north of its origin, as the stamping templates lie.
Tarn::Impl::FeatureD SquareTemplate(double west) {
    Tarn::Impl::FeatureD square;
    square.flags = Tarn::Impl::FeatureD::KindPolygons;
    square.vertices = {{west, 0, 0}, {west + 1, 0, 0}, {west + 1, 0, -1}, {west, 0, -1}};
    Tarn::Impl::FeatureSegment ring;
    ring.offset = 0;
    ring.count = 4;
    ring.kind = Tarn::Impl::FeatureSegment::Contour;
    square.segments.push_back(ring);
    return square;
}

std::size_t ItemCount(CommandFixture& f) { return f.l1->items.size() + f.l2->items.size(); }

} // namespace

TEST(PlanCommiter, StampingCommitsValidCopiesAsOneEntry) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(InteractionMode::ShapeStamping);
    const std::string before = DumpDocument(*f.project, false);
    Tarn::Impl::FeatureFillOptions<double> options;
    PlanCommiter commiter(f.l1);
    Tarn::Plan::Shape drawing;
    const Tarn::Impl::FeatureD square = SquareTemplate(0.0);
    const std::size_t items = f.l1->items.size();
    // Two clicks set the baseline of the area, 3 long; the third point at z = -2 gives its depth,
    // so 1 x 1 cells fill 3 x 2 places.
    for (const double3& p : {double3{0, 0, 0}, double3{3, 0, 0}}) {
        ASSERT_TRUE(commiter.drawTemplate(drawing, p, &square, "Cell", false, options, true));
        Manager().Flush();
    }
    // Without a click, or without a template, the third point records nothing.
    EXPECT_FALSE(
            commiter.drawTemplate(drawing, {3, 0, -2}, &square, "Cell", false, options, false));
    EXPECT_FALSE(commiter.drawTemplate(drawing, {3, 0, -2}, nullptr, "Cell", false, options, true));
    const int entries = Manager().History().Size();
    // The refused calls left the two baseline points in place, so the same third point can still
    // stamp the area.
    ASSERT_TRUE(commiter.drawTemplate(drawing, {3, 0, -2}, &square, "Cell", false, options, true));
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(EntryName(), "Shape - Confirm");
    ASSERT_EQ(f.l1->items.size(), items + 6); // three columns, two rows
    // Each copy carries the template's name behind a "$." prefix, is immutable and has to be a
    // valid shape.
    for (std::size_t i = items; i < f.l1->items.size(); ++i) {
        EXPECT_EQ(f.l1->items[i]->GetName(), "$.Cell");
        EXPECT_TRUE(f.l1->items[i]->GetState() & Statable::kImmutable);
        EXPECT_TRUE(GeometryItem::GetShapeData(*f.l1->items[i]->asGeometryItem()).isValid());
    }
    EXPECT_EQ(drawing.vertexCount(), 0);
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), before);
    EXPECT_EQ(drawing.vertexCount(), 2);
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

TEST(PlanCommiter, StampingRefusesFoldedCopies) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(InteractionMode::ShapeStamping);
    Tarn::Impl::FeatureFillOptions<double> options;
    PlanCommiter commiter(f.l1);
    Tarn::Plan::Shape drawing;
    // Reaching west of its origin, the square is mirrored onto itself by the fill.
    const Tarn::Impl::FeatureD folded = SquareTemplate(-0.5);
    // This template spans x from -0.5 to 0.5, so half of it lies on the far side of its origin.
    for (const double3& p : {double3{0, 0, 0}, double3{3, 0, 0}}) {
        commiter.drawTemplate(drawing, p, &folded, "Fold", false, options, true);
        Manager().Flush();
    }
    const std::size_t items = f.l1->items.size();
    const int entries = Manager().History().Size();
    std::string refusal;
    // The fold is judged when the area is stamped, not at the first click, and the reason comes
    // back through the last argument.
    EXPECT_FALSE(commiter.drawTemplate(drawing, {3, 0, -2}, &folded, "Fold", false, options, true,
                                       &refusal));
    Manager().Flush();
    EXPECT_EQ(f.l1->items.size(), items);
    EXPECT_EQ(Manager().History().Size(), entries);
    EXPECT_EQ(refusal, "Fold gives self-crossing areas in this area: draw it another way.");
    // The area is dropped, as a stamped one is, without an entry: the next click begins anew.
    EXPECT_EQ(drawing.vertexCount(), 0);
    EXPECT_TRUE(commiter.drawTemplate(drawing, {9, 0, 0}, &folded, "Fold", false, options, true));
    EXPECT_EQ(drawing.vertexCount(), 1);
    EXPECT_EQ(Manager().History().Size(), entries);
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

TEST(PlanCommiter, GraphDrawingSplitsEdgesAndReusesNodes) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(InteractionMode::GraphDrawing);
    const std::string before = DumpDocument(*f.project, false);
    PlanCommiter commiter(f.l1);
    Tarn::Plan::Shape drawing;
    Tarn::Plan::Object* edge = f.e1->GetPlanEdge();
    // Passing the node that was hit makes the drawing start on N2 itself instead of on a new node
    // there.
    Tarn::Plan::Object* start = f.n2->GetPlanNode();
    // From N2 onto E1 twice (the farther point first), then a free point confirmed with Ctrl.
    ASSERT_TRUE(commiter.commitGraph(drawing, {20, 0, -1}, start, true, false, false));
    // Two hits on one edge must split it in their order along the edge, not in click order: 15 is
    // clicked first, yet N1 has to lead to 5.
    ASSERT_TRUE(commiter.commitGraph(drawing, {15, 0, -1}, edge, true, false, false));
    ASSERT_TRUE(commiter.commitGraph(drawing, {5, 0, -1}, edge, true, false, false));
    Manager().Flush();
    const int entries = Manager().History().Size();
    // No object is hit here, so the point becomes a node of its own.
    ASSERT_TRUE(commiter.commitGraph(drawing, {5, 0, -8}, nullptr, true, true, false));
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(EntryName(), "Graph - Confirm");
    EXPECT_EQ(drawing.vertexCount(), 0);

    // E1 is gone; N1 -> (5) -> (15) -> N2 along it, N2 -> (15) and (5) -> free drawn, no edge
    // between the two vertices on E1.
    EXPECT_EQ(std::find(f.l1->items.begin(), f.l1->items.end(), f.e1), f.l1->items.end());
    std::vector<std::pair<double, double>> edges;
    for (Item* item : f.l1->items) {
        GraphEdgeItem* e = item->asGraphEdgeItem();
        if (e == nullptr) continue;
        // The x of both ends is enough to tell the edges apart; the drawn edge from z -1 to z -8
        // at x 5 shows as {5, 5}.
        edges.emplace_back(e->from->GetPlanNode()->point.x, e->to->GetPlanNode()->point.x);
    }
    std::sort(edges.begin(), edges.end());
    // {1, 5}, {5, 15} and {15, 20} are the pieces of E1, {20, 15} and {5, 5} the drawn edges. The
    // step from 15 to 5 adds none, as a piece of E1 joins those nodes already.
    EXPECT_EQ(edges, (std::vector<std::pair<double, double>>{
                             {1, 5}, {5, 5}, {5, 15}, {15, 20}, {20, 15}}));
    Undo(); // the whole drawing, the confirming click's vertex included, comes back
    EXPECT_EQ(drawing.vertexCount(), 4);
    EXPECT_EQ(DumpDocument(*f.project, false), before);
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

TEST(PlanCommiter, DroppedGraphNodesMergeOrLink) {
    // Dropped without Ctrl the node merges with its target; with Ctrl a new edge joins the two.
    struct Case {
        bool ctrl;
        const char* entry;
    } cases[] = {{false, "Graph - Merge Node"}, {true, "Item - Add"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        CommandFixture f;
        // Taken before the live move, so undoing a merge has to bring the node back to x = 30 as
        // well.
        const std::string before = DumpDocument(*f.project, false);
        Tarn::Plan::ObjectSet selection;
        Tarn::Plan::GraphNode& dragged = *f.n3->GetPlanNode();
        selection.add(&dragged);
        // The drag moved the node live onto N1 (a Ctrl-drag moves a preview only).
        const double3 offset{-29, 0, 0};
        // N3 stands at x = 30, so the offset of -29 puts it on N1 at x = 1.
        if (!c.ctrl) dragged.translate(offset);
        const int entries = Manager().History().Size();
        GraphNodeItem* result = PlanCommiter::commitGraphNodeDrag(
                dragged, selection, offset, f.n1->GetPlanNode(), nullptr, c.ctrl, nullptr);
        Manager().Flush();
        EXPECT_EQ(Manager().History().Size(), entries + 1);
        EXPECT_EQ(EntryName(), c.entry);
        if (c.ctrl) {
            EXPECT_EQ(result, f.n1);
            // N3 stays where it was, and N1 gains the new edge beside E1.
            EXPECT_EQ(dragged.point, double3(30, 0, -1));
            ASSERT_EQ(f.n1->edges.size(), 2u);
        } else {
            // The dragged node survives the merge and takes over the edge of the one it was
            // dropped on, which is hidden.
            EXPECT_EQ(result, f.n3);
            EXPECT_TRUE(f.n1->isHidden());
            EXPECT_EQ(f.n3->edges.size(), 2u); // E2 and N1's E1
        }
        Undo();
        EXPECT_EQ(DumpDocument(*f.project, false), before);
    }
}

TEST(PlanCommiter, ClonesOnlySingleKindSelections) {
    CommandFixture f;
    Tarn::Plan::ObjectSet mixed;
    mixed.add(f.g1->GetPlanShape());
    mixed.add(f.p1->planObject());
    const std::size_t items = ItemCount(f);
    // A shape and a POI are two kinds, so nothing is cloned.
    EXPECT_FALSE(PlanCommiter::cloneDraggedObjects(mixed, {2, 0, 0}, &f.project->selection));

    Tarn::Plan::ObjectSet shapes;
    shapes.add(f.g1->GetPlanShape());
    shapes.add(f.g2->GetPlanShape());
    // An offset of 0.001 is too small to count as a drag.
    EXPECT_FALSE(PlanCommiter::cloneDraggedObjects(shapes, {0.001, 0, 0}, &f.project->selection));
    const double3 origin = f.g1->GetPlanShape()->vertex(0);
    ASSERT_TRUE(PlanCommiter::cloneDraggedObjects(shapes, {2, 0, 0}, &f.project->selection));
    Manager().Flush();
    EXPECT_EQ(EntryName(), "Object(s) - Clone");
    EXPECT_EQ(ItemCount(f), items + 2);
    EXPECT_EQ(f.g1->GetPlanShape()->vertex(0), origin); // the originals stay
    // The selection now holds the clones in the order of their originals, so the front one belongs
    // to G1.
    ASSERT_EQ(f.project->selection.Count(), 2u);
    auto* clone = f.project->selection.Front()->asGeometryItem();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetPlanShape()->vertex(0), origin + double3(2, 0, 0));
    Undo();
    EXPECT_EQ(ItemCount(f), items);
}
