#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/LogCapture.h"
#include "PlanTestSession.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Input/DragRecognizer.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeTemplateLibrary.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using Tarn::InputSnapshot;
using Tarn::InteractableNode;

namespace {

// A small square room of the Shape layer, its vertices (2, 2), (6, 2), (6, -2), (2, -2) in x, z
// (moved by dx along x).
GeometryItem* AddRoom(PlanTestSession& s, double dx = 0.0) {
    auto* room = s.AddTo<GeometryItem>(s.shapes, "Room");
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*room);
    data.vertices = {{2 + dx, 0, 2}, {6 + dx, 0, 2}, {6 + dx, 0, -2}, {2 + dx, 0, -2}};
    Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
    room->GetPlanShape()->flags |= Tarn::Plan::Object::Changed;
    room->GetPlanShape()->update();
    return room;
}

// Clicked points come back through a pick ray: equal within the ray's precision.
void ExpectNear(const std::vector<double3>& actual, const std::vector<double3>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_LT(length(actual[i] - expected[i]), 1e-4) << i;
    }
}

std::vector<GeometryItem*> Geometries(Layer* layer) {
    std::vector<GeometryItem*> found;
    for (Item* item : layer->items) {
        if (GeometryItem* g = item->asGeometryItem()) found.push_back(g);
    }
    return found;
}

} // namespace

TEST(PlanDelegator, ClickingCornersAndTheFirstAgainClosesARoom) {
    PlanTestSession s;
    s.setMode(1);
    for (const double3& p :
         {double3{0, 0, 0}, double3{4, 0, 0}, double3{4, 0, -3}, double3{0, 0, -3}}) {
        s.click(p);
    }
    const PlanModeObjects& modes = s.delegator->modes;
    ASSERT_EQ(modes.shapes[0].vertexCount(), 4);
    EXPECT_TRUE(Geometries(s.shapes).empty());
    const std::string before = s.dump();
    const int entries = Manager().History().Size();

    // Near the first vertex (within 16 pixels) the pointer snaps onto it and the click closes.
    s.click({0.8, 0, 0.8});
    ASSERT_EQ(Geometries(s.shapes).size(), 1u);
    ExpectNear(GeometryItem::GetShapeData(*Geometries(s.shapes)[0]).vertices,
               {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, -3}});
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(CurrentEntryName(), "Shape - Confirm");
    EXPECT_EQ(modes.shapes[0].vertexCount(), 0);

    Undo();
    EXPECT_EQ(s.dump(), before);
    EXPECT_EQ(modes.shapes[0].vertexCount(), 4);
}

TEST(PlanDelegator, EnterFinishesAPolylineAndEscapeDropsTheDrawing) {
    PlanTestSession s;
    DocumentContext::Instance().SetFlag(GlobalFlag::ShapeAsLines, true);
    s.setMode(1);
    for (const double3& p : {double3{-6, 0, 0}, double3{-2, 0, 0}, double3{-2, 0, -3}}) s.click(p);
    s.keys->requests |= Tarn::Plan::StateHandler::RequestConfirm;
    s.frame();
    ASSERT_EQ(Geometries(s.shapes).size(), 1u);
    const auto& line = GeometryItem::GetShapeData(*Geometries(s.shapes)[0]);
    EXPECT_EQ(line.flags & Tarn::Impl::FeatureD::KindMask, Tarn::Impl::FeatureD::KindLines);
    EXPECT_EQ(line.vertices.size(), 3u);
    DocumentContext::Instance().SetFlag(GlobalFlag::ShapeAsLines, false);

    // Two vertices, then Escape: the drawing and the mode go, and the history stays as it was.
    s.click({-6, 0, 2});
    s.click({-2, 0, 2});
    const int entries = Manager().History().Size();
    s.keys->requests |= Tarn::Plan::StateHandler::RequestCancel;
    s.frame();
    EXPECT_EQ(DocumentContext::Instance().CurrentMode(), InteractionMode::Navigation);
    EXPECT_EQ(s.delegator->modes.shapes[0].vertexCount(), 0);
    EXPECT_EQ(Manager().History().Size(), entries);
    EXPECT_EQ(CurrentEntryName(), "Shape - Confirm");
}

// Drawing one shape is one entry; the clicks of a drawing and drawings left unfinished (Escape or
// another mode) record nothing, so they never push real edits out of the history nor throw
// away what can be redone.
TEST(PlanDelegator, OneShapeIsOneEntryAndUnfinishedDrawingsLeaveNone) {
    PlanTestSession s;
    const auto room = [&s] {
        for (const double3& p : {double3{0, 0, 0}, double3{4, 0, 0}, double3{4, 0, -3},
                                 double3{0, 0, -3}, double3{0, 0, 0}}) {
            s.click(p);
        }
    };
    const auto escape = [&s] {
        s.keys->requests |= Tarn::Plan::StateHandler::RequestCancel;
        s.frame();
    };
    s.setMode(1);
    s.frame();
    const int entries = Manager().History().Size();
    room();
    ASSERT_EQ(Geometries(s.shapes).size(), 1u);
    ASSERT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(CurrentEntryName(), "Shape - Confirm");

    // Far more abandoned drawings than the history holds entries.
    for (int i = 0; i < 40; ++i) {
        s.setMode(i % 2 == 0 ? 1 : 2);
        s.frame();
        s.click({-6, 0, 0});
        s.click({-2, 0, 0});
        if (i % 3 == 0) {
            escape();
        } else {
            s.setMode(0);
            s.frame();
        }
    }
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(CurrentEntryName(), "Shape - Confirm");

    // Undo gives the unfinished drawing back; Escape drops it and the shape can still be redone.
    s.setMode(1);
    s.frame();
    Undo();
    EXPECT_TRUE(Geometries(s.shapes).empty());
    EXPECT_EQ(s.delegator->modes.shapes[0].vertexCount(), 4);
    escape();
    EXPECT_EQ(s.delegator->modes.shapes[0].vertexCount(), 0);
    EXPECT_TRUE(Manager().CanRedo());
    Redo();
    EXPECT_EQ(Geometries(s.shapes).size(), 1u);
}

// Drawing an ellipse (or a rectangle) warns about nothing, also in the frames in which the
// pointer still rests on the second corner; a third click on the second corner spans no shape:
// it is refused with one warning and the drawing stays.
TEST(PlanDelegator, TwoPointShapesDrawWithoutWarnings) {
    for (const int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        PlanTestSession s;
        s.setMode(mode);
        s.frame();
        TarnTest::LogCapture log;
        s.click({-6, 0, 2});
        s.click({-2, 0, 2});
        s.frame();
        s.click({-2, 0, -1});
        EXPECT_EQ(Geometries(s.shapes).size(), 1u);
        EXPECT_FALSE(log.contains("[WARN]")) << log.all();

        s.click({-6, 0, -3});
        s.click({-2, 0, -3});
        s.click({-2, 0, -3}); // the third point is held on the perpendicular: here, the second
        EXPECT_EQ(Geometries(s.shapes).size(), 1u);
        EXPECT_EQ(s.delegator->modes.shapes[mode - 1].vertexCount(), 2);
        EXPECT_EQ(log.count("[WARN]"), 1) << log.all();
        EXPECT_TRUE(log.contains("one line; nothing drawn"));
    }
}

// One press and release, as the view reports it (a drag that ends where it began, and then the
// tap of the same press), is one click: one POI, or one vertex of a drawing.
TEST(PlanDelegator, OneClickIsOneVertexOrOnePOI) {
    struct Case {
        int mode;
        const char* what;
    } cases[] = {{1, "shape"}, {2, "rectangle"}, {3, "ellipse"},
                 {4, "stamp"}, {5, "graph"},     {7, "POI"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanTestSession s;
        s.useLayer(c.mode == 7 ? s.symbols : c.mode == 5 ? s.route : s.shapes);
        s.setMode(c.mode);
        s.frame();
        const std::size_t items = s.symbols->items.size();
        const int entries = Manager().History().Size();
        s.click({-3, 0, 1});
        if (c.mode == 7) {
            EXPECT_EQ(s.symbols->items.size(), items + 1);
            EXPECT_EQ(Manager().History().Size(), entries + 1);
        } else {
            EXPECT_EQ(s.delegator->modes.shapes[c.mode - 1].vertexCount(), 1);
            EXPECT_EQ(Manager().History().Size(), entries);
        }
    }
}

TEST(PlanDelegator, StampingATemplateIsOneEntry) {
    PlanTestSession s;
    ShapeTemplateLibrary& library = ShapeTemplateLibrary::Get();
    ShapeTemplate cell;
    cell.name = "Cell";
    cell.feature.flags = Tarn::Impl::FeatureD::KindPolygons;
    cell.feature.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}};
    Tarn::ShapeData::addSegment(cell.feature, 4, Tarn::ShapeData::ClosedRing{});
    library.templates.push_back(cell);
    const std::int32_t previous = library.current;
    library.current = static_cast<std::int32_t>(library.templates.size() - 1);

    s.setMode(4);
    s.click({0, 0, 0});
    s.click({3.1, 0, 0});
    const std::string before = s.dump();
    const int entries = Manager().History().Size();
    s.click({3.1, 0, -2.1});
    library.templates.pop_back();
    library.current = previous;

    const std::vector<GeometryItem*> stamped = Geometries(s.shapes);
    ASSERT_EQ(stamped.size(), 6u);
    for (GeometryItem* g : stamped) EXPECT_EQ(g->GetName(), "$.Cell");
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(CurrentEntryName(), "Shape - Confirm");
    Undo();
    EXPECT_EQ(s.dump(), before);
}

// Every built-in template stamps into an empty area that holds one copy of it; an area that
// holds none is refused with a warning and a toast saying why, and is dropped as a stamped one
// is: the next clicks begin another area, which stamps.
TEST(PlanDelegator, EveryBuiltInTemplateStampsInAnEmptyArea) {
    ShapeTemplateLibrary& library = ShapeTemplateLibrary::Get();
    const std::int32_t previous = library.current;
    ASSERT_EQ(library.templates.size(), 5u);
    for (std::int32_t t = 0; t < 5; ++t) {
        const std::string name = library.templates[static_cast<std::size_t>(t)].name;
        SCOPED_TRACE(name);
        PlanTestSession s;
        library.current = t;
        s.setMode(4);
        s.frame();
        TarnTest::LogCapture log;
        s.click({-9, 0, 4});
        s.click({-1, 0, 4});
        const int entries = Manager().History().Size();
        s.click({-1, 0, -4}); // 8 by 8 units
        EXPECT_FALSE(Geometries(s.shapes).empty()) << log.all();
        EXPECT_EQ(Manager().History().Size(), entries + 1);
        EXPECT_EQ(CurrentEntryName(), "Shape - Confirm");
        EXPECT_FALSE(log.contains("nothing stamped")) << log.all();
        for (GeometryItem* g : Geometries(s.shapes)) EXPECT_EQ(g->GetName(), "$." + name);

        // The escalator is 7 units long: an area of 3 by 3 holds none.
        if (name == "Escalator") {
            s.click({2, 0, 2});
            s.click({5, 0, 2});
            const std::size_t stamped = Geometries(s.shapes).size();
            const std::size_t toasts = ImGuiEx::ToastList().size();
            s.click({5, 0, -1});
            EXPECT_EQ(Geometries(s.shapes).size(), stamped);
            EXPECT_EQ(Manager().History().Size(), entries + 1);
            EXPECT_EQ(s.delegator->modes.shapes[3].vertexCount(), 0);
            EXPECT_EQ(log.count("no whole copy of Escalator"), 1) << log.all();
            ASSERT_EQ(ImGuiEx::ToastList().size(), toasts + 1);
            const ImGuiEx::ToastEntry& toast = ImGuiEx::ToastList().back();
            EXPECT_EQ(toast.title, "Nothing Stamped");
            EXPECT_NE(toast.text.find("no whole copy of Escalator"), std::string::npos)
                    << toast.text;
            // Three clicks now span an area of their own (2 by 8 units), which holds one.
            s.click({2, 0, 2});
            EXPECT_EQ(s.delegator->modes.shapes[3].vertexCount(), 1);
            s.click({4, 0, 2});
            s.click({4, 0, -6});
            EXPECT_GT(Geometries(s.shapes).size(), stamped);
            EXPECT_EQ(Manager().History().Size(), entries + 2);
            EXPECT_EQ(log.count("no whole copy of Escalator"), 1) << log.all();
        }
    }
    library.current = previous;
}

TEST(PlanDelegator, DraggingAVertexOrAnEdgeIsOneEntry) {
    struct Case {
        double3 from, to;
        const char* entry;
        std::vector<double3> after;
    } cases[] = {
            {{6, 0, 2},
             {7, 0, 3},
             "Shape - Translate Vertex",
             {{2, 0, 2}, {7, 0, 3}, {6, 0, -2}, {2, 0, -2}}},
            {{4, 0, 2},
             {4, 0, 3},
             "Shape - Translate Edge",
             {{2, 0, 3}, {6, 0, 3}, {6, 0, -2}, {2, 0, -2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        PlanTestSession s;
        GeometryItem* room = AddRoom(s);
        s.setMode(6);
        s.frame();
        const std::string before = s.dump();
        const int entries = Manager().History().Size();
        s.dragFrom(c.from, c.to);
        ExpectNear(GeometryItem::GetShapeData(*room).vertices, c.after);
        EXPECT_EQ(Manager().History().Size(), entries + 1);
        EXPECT_EQ(CurrentEntryName(), c.entry);
        EXPECT_EQ(s.plan->copyCount(), 0u); // working copies end with the gesture
        Undo();
        EXPECT_EQ(s.dump(), before);
    }
}

TEST(PlanDelegator, DragsMoveOnlySelectedObjectsAndFarEnough) {
    PlanTestSession s;
    GeometryItem* room = AddRoom(s);
    s.frame();
    const int entries = Manager().History().Size();
    // Not selected: nothing moves.
    s.dragFrom({4, 0, 0}, {5, 0, 1});
    EXPECT_EQ(GeometryItem::GetShapeData(*room).vertices[0], double3(2, 0, 2));
    EXPECT_EQ(Manager().History().Size(), entries);

    s.project->selection.Select(room);
    s.useLayer(s.shapes);
    const std::string before = s.dump();
    s.dragFrom({4, 0, 0}, {4.001, 0, 0}); // below the threshold: nothing moves
    EXPECT_EQ(Manager().History().Size(), entries);
    EXPECT_EQ(s.dump(), before);
    s.dragFrom({4, 0, 0}, {5, 0, 1});
    ExpectNear({GeometryItem::GetShapeData(*room).vertices[0]}, {{3, 0, 3}});
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(CurrentEntryName(), "Object - Translate");
    Undo();
    EXPECT_EQ(s.dump(), before);

    // Ctrl leaves the room in place and records a moved copy.
    s.hold(InputSnapshot::MOD_CONTROL);
    s.dragFrom({4, 0, 0}, {5, 0, 1});
    s.hold(0);
    EXPECT_EQ(GeometryItem::GetShapeData(*room).vertices[0], double3(2, 0, 2));
    EXPECT_EQ(CurrentEntryName(), "Object(s) - Clone");
    ASSERT_EQ(Geometries(s.shapes).size(), 2u);
    ExpectNear({GeometryItem::GetShapeData(*Geometries(s.shapes)[1]).vertices[0]}, {{3, 0, 3}});
}

// A press on a selected room or POI whose pointer wobbles 1 to 3 pixels before the release (the
// view shows 10 pixels a metre) is a click: nothing moves, no copy is made, no entry recorded,
// with Ctrl held or not. Five pixels make a drag.
TEST(PlanDelegator, APressWithinTheSlopIsAClickThatChangesNothing) {
    struct Case {
        const char* name;
        double3 at, wobble;
        std::uint16_t keys;
    } cases[] = {
            {"room, 1 px", {4, 0, 0}, {0.1, 0, 0}, 0},
            {"room, 3 px", {4, 0, 0}, {0.3, 0, 0}, 0},
            {"room, 2.8 px diagonal, Ctrl", {4, 0, 0}, {0.2, 0, -0.2}, InputSnapshot::MOD_CONTROL},
            {"POI, 2 px", {-4, 0, 1}, {0, 0, 0.2}, 0},
            {"POI, 3 px, Ctrl", {-4, 0, 1}, {-0.3, 0, 0}, InputSnapshot::MOD_CONTROL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanTestSession s;
        GeometryItem* room = AddRoom(s);
        auto* poi = s.AddTo<POIItem>(s.symbols, "Desk");
        poi->GetLabel()->point = double3(-4, 0, 1);
        poi->GetLabel()->markChanged();
        s.frame();
        s.project->selection.Select(c.at.x > 0 ? static_cast<Item*>(room) : poi);
        s.frame();
        const std::string before = s.dump();
        const int entries = Manager().History().Size();
        s.hold(c.keys);
        s.dragFrom(c.at, c.at + c.wobble);
        s.hold(0);
        s.frame();
        EXPECT_EQ(Manager().History().Size(), entries);
        EXPECT_EQ(s.dump(), before);
        EXPECT_EQ(s.plan->copyCount(), 0u);
        // Beyond the slop the same press drags.
        s.dragFrom(c.at, c.at + double3(0.5, 0, 0));
        EXPECT_EQ(Manager().History().Size(), entries + 1);
        EXPECT_EQ(CurrentEntryName(), "Object - Translate");
    }
}

// The modifiers of a drag are those held when its button went down: Ctrl let go in the frame of
// the release still clones, Ctrl pressed only then still moves; Space let go with the button
// still selects by the rectangle, and Shift held at the press adds to the selection.
TEST(PlanDelegator, AGestureKeepsTheModifiersOfItsPress) {
    {
        PlanTestSession s;
        GeometryItem* room = AddRoom(s);
        s.project->selection.Select(room);
        s.frame();
        s.hold(InputSnapshot::MOD_CONTROL);
        s.dragFrom({4, 0, 0}, {5, 0, 1}, [&s] { s.hold(0); });
        EXPECT_EQ(CurrentEntryName(), "Object(s) - Clone");
        ASSERT_EQ(Geometries(s.shapes).size(), 2u);
        EXPECT_EQ(GeometryItem::GetShapeData(*room).vertices[0], double3(2, 0, 2));

        s.project->selection.Select(room);
        s.frame();
        s.dragFrom({4, 0, 0}, {5, 0, 1}, [&s] { s.hold(InputSnapshot::MOD_CONTROL); });
        s.hold(0);
        EXPECT_EQ(CurrentEntryName(), "Object - Translate");
        EXPECT_EQ(Geometries(s.shapes).size(), 2u);
        ExpectNear({GeometryItem::GetShapeData(*room).vertices[0]}, {{3, 0, 3}});
    }
    {
        PlanTestSession s;
        GeometryItem* room = AddRoom(s);
        GeometryItem* other = AddRoom(s, -10.0);
        s.frame();
        s.project->selection.Select(other);
        s.useLayer(s.shapes);
        s.frame();
        const int entries = Manager().History().Size();
        s.input.keys[0] = {PlanStateHandler::kSpaceKey, InputSnapshot::KEY_HELD};
        s.hold(InputSnapshot::MOD_SHIFT);
        s.dragFrom({1, 0, 3}, {3, 0, 1}, [&s] {
            s.input.keys[0] = {0, 0};
            s.hold(0);
        });
        EXPECT_TRUE(s.project->selection.selected.contains(room));
        EXPECT_TRUE(s.project->selection.selected.contains(other));
        EXPECT_EQ(Manager().History().Size(), entries); // nothing moved
        EXPECT_EQ(GeometryItem::GetShapeData(*room).vertices[0], double3(2, 0, 2));
    }
}

// With the layer lock on, a click on a room of another layer selects nothing and says why in a
// toast naming the room's layer; on the current layer it selects without a word.
TEST(PlanDelegator, AClickTheLayerLockRefusesSaysWhichLayerTheItemIsOn) {
    PlanTestSession s;
    GeometryItem* room = AddRoom(s);
    s.shapes->SetName("Walls");
    s.symbols->SetName("Desks");
    Tarn::Studio::IntegrationUI::DocumentContext::Instance().SetFlag(GlobalFlag::LayerLock, true);
    s.useLayer(s.symbols);
    s.frame();
    const std::size_t toasts = ImGuiEx::ToastList().size();
    s.click({4, 0, 0});
    EXPECT_EQ(s.delegator->tap.pick.object, nullptr);
    ASSERT_EQ(ImGuiEx::ToastList().size(), toasts + 1);
    const ImGuiEx::ToastEntry& toast = ImGuiEx::ToastList().back();
    EXPECT_EQ(toast.title, "Not Selected");
    EXPECT_NE(toast.text.find("\"Room\" lies on the layer \"Walls\""), std::string::npos)
            << toast.text;
    EXPECT_NE(toast.text.find("\"Desks\""), std::string::npos) << toast.text;

    s.useLayer(s.shapes);
    s.click({4, 0, 0}); // the tap picks it: no toast
    EXPECT_EQ(ImGuiEx::ToastList().size(), toasts + 1);
    s.click({-20, 0, 0}); // nothing under the pointer: no toast either
    EXPECT_EQ(ImGuiEx::ToastList().size(), toasts + 1);
    Tarn::Studio::IntegrationUI::DocumentContext::Instance().SetFlag(GlobalFlag::LayerLock, false);
    (void)room;
}

TEST(PlanDelegator, StampedPOIsLinkToTheShapeUnderThem) {
    PlanTestSession s;
    GeometryItem* room = AddRoom(s);
    s.useLayer(s.symbols);
    s.setMode(7);
    s.frame();
    const std::string before = s.dump();
    const int entries = Manager().History().Size();
    s.click({4, 0, 0.5});
    POIItem* poi = nullptr;
    for (Item* item : s.symbols->items) poi = item->asPOIItem() ? item->asPOIItem() : poi;
    ASSERT_NE(poi, nullptr);
    EXPECT_EQ(poi->geometry, room);
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    Undo();
    EXPECT_EQ(s.dump(), before);
}

TEST(PlanDelegator, DrawnGraphLinksExistingNodes) {
    PlanTestSession s;
    GraphNodeItem* a = s.AddTo<GraphNodeItem>(s.route, "A");
    a->GetPlanNode()->point = {-5, 0, 2};
    GraphNodeItem* b = s.AddTo<GraphNodeItem>(s.route, "B");
    b->GetPlanNode()->point = {-5, 0, -2};
    s.useLayer(s.route);
    s.setMode(5);
    s.frame();
    const std::string before = s.dump();
    s.click({-5.3, 0, 2.3}); // snaps onto A
    s.hold(InputSnapshot::MOD_CONTROL);
    const int entries = Manager().History().Size();
    s.click({-5.3, 0, -2.3}); // onto B, confirmed
    s.hold(0);
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    EXPECT_EQ(CurrentEntryName(), "Graph - Confirm");
    ASSERT_EQ(a->edges.size(), 1u);
    GraphEdgeItem* edge = *a->edges.begin();
    EXPECT_EQ(edge->from, a);
    EXPECT_EQ(edge->to, b);
    Undo();
    EXPECT_EQ(s.dump(), before);
}

TEST(PlanDelegator, SpaceMakesNavigationDragsSelectAndOtherModesBlind) {
    PlanTestSession s;
    GeometryItem* room = AddRoom(s);
    s.frame();
    s.input.keys[0] = {PlanStateHandler::kSpaceKey, InputSnapshot::KEY_HELD};
    // The rectangle over the room's corner (2, 2), dragged in each of the four directions.
    const double3 corners[4][2] = {{{1, 0, 3}, {3, 0, 1}},
                                   {{3, 0, 1}, {1, 0, 3}},
                                   {{1, 0, 1}, {3, 0, 3}},
                                   {{3, 0, 3}, {1, 0, 1}}};
    for (const auto& corner : corners) {
        SCOPED_TRACE(::testing::Message() << corner[0].x << ", " << corner[0].z);
        s.project->selection.Reset();
        s.dragFrom(corner[0], corner[1]);
        EXPECT_TRUE(s.project->selection.selected.contains(room));
    }
    s.setMode(1);
    EXPECT_FALSE(s.send(InteractableNode::EVENT_HOVER_MOVED, {0, 0, 0}));
    s.input.keys[0] = {0, 0};
    EXPECT_TRUE(s.send(InteractableNode::EVENT_HOVER_MOVED, {0, 0, 0}));
}

TEST(PlanDelegator, ShiftKeepsDrawnEdgesOnFortyFiveDegreeGuides) {
    PlanTestSession s;
    s.setMode(1);
    s.click({0, 0, 0});
    s.hold(InputSnapshot::MOD_SHIFT);
    for (const double3& p : {double3{3, 0, -1.2}, double3{0.4, 0, -4}, double3{-3, 0, 2.6}}) {
        s.click(p);
        const Tarn::Plan::Shape& drawing = s.delegator->modes.shapes[0];
        const int n = drawing.vertexCount();
        ASSERT_GE(n, 2);
        const double3 d = drawing.vertex(n - 1) - drawing.vertex(n - 2);
        const double angle = std::atan2(-d.z, d.x) * 180.0 / M_PI;
        const double off = std::remainder(angle, 45.0);
        EXPECT_LT(std::abs(off), 1e-3) << angle;
    }
    s.hold(0);
}

// With Shift the second point of a two-point drawing (a rectangle, an ellipse, a stamped
// template's area) snaps to the lines every 45 degrees through the first.
TEST(PlanDelegator, ShiftKeepsTheSecondPointOfTwoPointDrawingsOnTheGuides) {
    struct Case {
        int mode;
        const char* what;
    } cases[] = {{2, "rectangle"}, {3, "ellipse"}, {4, "stamp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanTestSession s;
        s.setMode(c.mode);
        s.frame();
        s.click({0, 0, 0});
        s.hold(InputSnapshot::MOD_SHIFT);
        s.click({3, 0, -1.2}); // 21.8 degrees: the x axis is the nearest guide
        s.hold(0);
        const Tarn::Plan::Shape& drawing = s.delegator->modes.shapes[c.mode - 1];
        ASSERT_EQ(drawing.vertexCount(), 2);
        const double3 second = drawing.vertex(1) - drawing.vertex(0);
        EXPECT_GT(second.x, 2.5);
        EXPECT_NEAR(second.z, 0.0, 1e-3) << "off the guide: " << second.x << ", " << second.z;
    }
}

TEST(PlanDelegator, ATapInsideADrawnRoomPicksItAsOneOnItsSideDoes) {
    PlanTestSession s;
    s.useLayer(s.shapes);
    s.setMode(1);
    for (const double3& p : {double3{0, 0, 0}, double3{4, 0, 0}, double3{4, 0, -3},
                             double3{0, 0, -3}, double3{0, 0, 0}}) {
        s.click(p);
    }
    ASSERT_EQ(Geometries(s.shapes).size(), 1u);
    GeometryItem* room = Geometries(s.shapes)[0];
    s.setMode(0);
    s.frame();
    struct Case {
        double3 at;
        bool picked;
    } cases[] = {{{2, 0, -1.5}, true},
                 {{0, 0, -1.5}, true},
                 {{3.9, 0, -0.1}, true},
                 {{6, 0, -1.5}, false},
                 {{2, 0, 2}, false}};
    for (const Case& c : cases) {
        const bool taken = s.send(InteractableNode::EVENT_TAP,
                                  c.at); // the tap's pick test, as the view runs it
        const Tarn::Plan::Object* object = s.delegator->tap.pick.object;
        EXPECT_EQ(taken, c.picked) << c.at.x << ", " << c.at.z;
        EXPECT_EQ(object != nullptr && object->item == room, c.picked) << c.at.x << ", " << c.at.z;
        s.frame();
    }
}

// File > New (or opening a project) while the plan shows shapes: the next pointer event over the
// view must find nothing of the old project, whose objects are gone (it used to walk them).
TEST(PlanDelegator, ANewProjectLeavesTheViewNothingOfTheOldOne) {
    PlanTestSession s;
    s.project->plan = s.plan;
    s.setMode(1);
    for (const double3& p : {double3{0, 0, 0}, double3{4, 0, 0}, double3{4, 0, -3},
                             double3{0, 0, -3}, double3{0, 0, 0}}) {
        s.click(p);
    }
    ASSERT_EQ(Geometries(s.shapes).size(), 1u);
    s.setMode(0);
    s.frame();
    ASSERT_TRUE(s.send(InteractableNode::EVENT_HOVER_MOVED,
                       {2, 0, -1.5})); // the room under the pointer
    ASSERT_NE(s.delegator->hover.pick.object, nullptr);

    Project::Dispose(s.project);
    s.project = nullptr; // taken: the fixture's members are gone with it
    EXPECT_EQ(s.plan->findObjectSet(s.screen)->size(), 0u);
    for (const Tarn::Plan::PickChannel* channel :
         {&s.delegator->auxiliary, &s.delegator->drag, &s.delegator->hover, &s.delegator->tap}) {
        EXPECT_EQ(channel->pick.object, nullptr);
    }

    // The new project is current before the next frame; the pointer moves over the view.
    ProjectFixture next(kLayerShape);
    next.project->stages.push_back(next.stage);
    next.project->selection.currentStage = next.stage;
    next.project->selection.currentLayer = next.layer;
    DocumentContext::Instance().SetCurrentProject(next.project);
    for (const double3& p : {double3{2, 0, -1.5}, double3{0, 0, 0}}) {
        EXPECT_FALSE(s.send(InteractableNode::EVENT_HOVER_MOVED, p));
        EXPECT_EQ(s.delegator->hover.pick.object, nullptr);
        s.send(InteractableNode::EVENT_DRAG_BEGAN, p);
        EXPECT_EQ(s.delegator->drag.pick.object, nullptr);
    }
    s.frame();
    DocumentContext::Instance().SetCurrentProject(nullptr);
}

TEST(PlanDelegator, SnappingLandsOnAnEdgesMidpointOnlyWhileSwitchedOn) {
    PlanTestSession s;
    AddRoom(s); // its south edge from (2, 0, 2) to (6, 0, 2), the middle at (4, 0, 2)
    s.setMode(InteractionMode::ShapeDrawing);
    s.click({4.1, 0, 2.1});
    const PlanModeObjects& modes = s.delegator->modes;
    ASSERT_EQ(modes.shapes[0].vertexCount(), 1);
    EXPECT_EQ(modes.shapes[0].vertex(0), double3(4, 0, 2));
    EXPECT_EQ(s.delegator->snapHit().kind, Tarn::Plan::SnapHit::Midpoint);

    s.keys->requests |= Tarn::Plan::StateHandler::RequestCancel;
    s.frame();
    s.settings.snapping = false;
    s.setMode(InteractionMode::ShapeDrawing);
    s.click({4.1, 0, 2.1});
    ASSERT_EQ(modes.shapes[0].vertexCount(), 1);
    ExpectNear({modes.shapes[0].vertex(0)}, {{4.1, 0, 2.1}});
    EXPECT_EQ(s.delegator->snapHit().kind, Tarn::Plan::SnapHit::None);
}

TEST(PlanDelegator, TypedVerticesDrawARoomExactlyAsOneEntry) {
    PlanTestSession s;
    EXPECT_FALSE(s.delegator->addTypedVertex({0, 0, 0})) << "no shape is being drawn";
    s.setMode(InteractionMode::ShapeDrawing);
    const int entries = Manager().History().Size();
    for (const double3& p : {double3{10, 0, -20}, double3{16, 0, -20}, double3{16, 0, -24}})
        EXPECT_TRUE(s.delegator->addTypedVertex(p));
    // A corner that would make the outline cross itself is refused.
    EXPECT_FALSE(s.delegator->addTypedVertex({13, 0, -18}));
    EXPECT_TRUE(s.delegator->addTypedVertex({10, 0, -24}));
    EXPECT_TRUE(Geometries(s.shapes).empty());
    // The first corner again closes the room.
    EXPECT_TRUE(s.delegator->addTypedVertex({10, 0, -20}));
    s.frame();
    ASSERT_EQ(Geometries(s.shapes).size(), 1u);
    EXPECT_EQ(GeometryItem::GetShapeData(*Geometries(s.shapes)[0]).vertices,
              (std::vector<double3>{{10, 0, -20}, {16, 0, -20}, {16, 0, -24}, {10, 0, -24}}));
    EXPECT_EQ(Manager().History().Size(), entries + 1);

    // A rectangle of three typed points; a route of two, finished as Enter finishes it.
    s.setMode(InteractionMode::RectangleDrawing);
    for (const double3& p : {double3{20, 0, 0}, double3{24, 0, 0}, double3{24, 0, -3}})
        EXPECT_TRUE(s.delegator->addTypedVertex(p));
    s.frame();
    ASSERT_EQ(Geometries(s.shapes).size(), 2u);
    const auto& rectangle = GeometryItem::GetShapeData(*Geometries(s.shapes)[1]).vertices;
    EXPECT_EQ(rectangle.size(), 4u);
    for (const double3& corner : {double3{20, 0, 0}, double3{24, 0, 0}, double3{24, 0, -3}})
        EXPECT_NE(std::find(rectangle.begin(), rectangle.end(), corner), rectangle.end());
    s.useLayer(s.route);
    s.setMode(InteractionMode::GraphDrawing);
    EXPECT_TRUE(s.delegator->addTypedVertex({30, 0, 0}));
    EXPECT_TRUE(s.delegator->addTypedVertex({30, 0, -5}));
    s.keys->requests |= Tarn::Plan::StateHandler::RequestConfirm;
    s.frame();
    std::vector<double3> nodes;
    for (Item* item : s.route->items)
        if (GraphNodeItem* node = item->asGraphNodeItem())
            nodes.push_back(node->GetPlanNode()->point);
    EXPECT_EQ(nodes, (std::vector<double3>{{30, 0, 0}, {30, 0, -5}}));
}

TEST(PlanDelegator, MeasureModeKeepsClickedPointsAndMakesNothing) {
    PlanTestSession s;
    const std::string before = s.dump();
    const int entries = Manager().History().Size();
    s.setMode(InteractionMode::Measure);
    const PlanModeObjects& modes = s.delegator->modes;
    for (const double3& p : {double3{0, 0, 0}, double3{3, 0, -4}, double3{3, 0, 0}}) s.click(p);
    ExpectNear(modes.measured, {{0, 0, 0}, {3, 0, -4}, {3, 0, 0}});
    EXPECT_FALSE(modes.measureClosed);
    // Near the first point the pointer snaps onto it and the click closes the polygon.
    s.click({0.3, 0, 0.3});
    EXPECT_TRUE(modes.measureClosed);
    EXPECT_EQ(modes.measured.size(), 3u);
    // The next click starts anew.
    s.click({-5, 0, 0});
    EXPECT_FALSE(modes.measureClosed);
    ExpectNear(modes.measured, {{-5, 0, 0}});
    EXPECT_EQ(s.dump(), before);
    EXPECT_EQ(Manager().History().Size(), entries);
    // Another mode drops the points.
    s.setMode(InteractionMode::Navigation);
    s.frame();
    EXPECT_TRUE(modes.measured.empty());
}

// The view's camera as the editor's views have it (an orbit camera that the left button pans),
// looking down as the session's screen does, so that the session's ground points stay where
// they were while the camera is back in this pose.
struct DraggedView {
    explicit DraggedView(Tarn::Screen& view) : screen(&view) {
        orbit = new Tarn::OrbitManipulatorY(EngineContext(), view.getFilamentCamera());
        view.setManipulator(orbit);
        orbit->setProjection(0, -0.1, 0.1, -0.05, 0.05, 0.1, 100.0);
        restore();
        view.getGestureHandler().addRecognizer(new Tarn::DragRecognizer());
    }
    void restore() {
        orbit->setModelMatrix(
                filament::math::mat4::lookAt(double3(0, 10, 0), double3(0), double3(0, 0, -1)));
    }
    // One input step of the left button at a window pixel.
    void step(float x, float y, std::uint8_t phase) {
        InputSnapshot s;
        s.pointerX = x;
        s.pointerY = y;
        s.pointers[0] = {x, y, 0, phase};
        s.buttons = phase != InputSnapshot::POINTER_UP ? InputSnapshot::BUTTON_LEFT : 0;
        if (phase == InputSnapshot::POINTER_DOWN) s.frameEvents = InputSnapshot::FIRST_POINTER_DOWN;
        screen->handleInput(s, 0.016f, 0);
    }
    Tarn::Screen* screen;
    Tarn::OrbitManipulatorY* orbit = nullptr;
};

// While the view is dragged nothing is hovered (the search over the objects in view waits), and
// once the drag ends the hover finds what lies under the pointer again; a drawing tool keeps its
// pointer during the drag.
TEST(PlanDelegator, NothingIsHoveredWhileTheCameraIsDraggedAndTheHoverComesBackAfter) {
    PlanTestSession s;
    DraggedView view(*s.screen);
    s.setMode(1);
    for (const double3& p : {double3{0, 0, 0}, double3{4, 0, 0}, double3{4, 0, -3},
                             double3{0, 0, -3}, double3{0, 0, 0}}) {
        s.click(p);
    }
    ASSERT_EQ(Geometries(s.shapes).size(), 1u);
    const GeometryItem* room = Geometries(s.shapes)[0];
    const auto hovered = [&](const double3& at) {
        s.send(InteractableNode::EVENT_HOVER_MOVED, at);
        const Tarn::Plan::Object* object = s.delegator->hover.pick.object;
        return object != nullptr && object->item == room;
    };
    // Navigation hovers the room's body, shape editing its outline.
    struct Case {
        int mode;
        double3 at, elsewhere;
    } cases[] = {{0, {2, 0, -1.5}, {3, 0, -2}}, {6, {2, 0, 0}, {4, 0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        s.setMode(c.mode);
        s.frame();
        ASSERT_TRUE(hovered(c.at));
        s.frame();

        // The pointer grabs the view beside the room, pans it and brings it back; the room
        // stays under the hover's ray all the while.
        view.step(170, 80, InputSnapshot::POINTER_DOWN);
        s.frame();
        for (float x : {176.0f, 182.0f, 176.0f, 170.0f}) {
            view.step(x, 80, InputSnapshot::POINTER_MOVED);
            view.restore();
            ASSERT_TRUE(s.screen->isCameraDragged());
            EXPECT_FALSE(hovered(c.at));
            EXPECT_FALSE(s.send(InteractableNode::EVENT_HOVER_MOVED, c.at));
            s.frame();
        }
        view.step(170, 80, InputSnapshot::POINTER_UP);
        view.restore();
        EXPECT_FALSE(s.screen->isCameraDragged());
        EXPECT_TRUE(hovered(c.at));
        s.frame();
        EXPECT_FALSE(hovered({6, 0, -1.5}));
        s.frame();
        EXPECT_TRUE(hovered(c.elsewhere));
        s.frame();
    }

    // Drawing a room, the tool's pointer follows the hover while the view is dragged.
    s.setMode(1);
    s.frame();
    view.step(170, 80, InputSnapshot::POINTER_DOWN);
    view.step(176, 80, InputSnapshot::POINTER_MOVED);
    view.restore();
    ASSERT_TRUE(s.screen->isCameraDragged());
    EXPECT_TRUE(s.send(InteractableNode::EVENT_HOVER_MOVED, {5, 0, -4}));
    EXPECT_NEAR(s.delegator->hover.current.planePoint.x, 5.0, 1e-6);
    EXPECT_NEAR(s.delegator->hover.current.planePoint.z, -4.0, 1e-6);
    view.step(176, 80, InputSnapshot::POINTER_UP);
    s.frame();
    s.setMode(0);
}
