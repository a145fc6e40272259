// The tool menus of the scene menu under scripted input: alignment is one history entry,
// "Move To.." never offers the current layer, flips mirror each shape about its own centroid
// without writing NaN into a shape that has none, and a POI category picked from the bookmarks
// reaches every selected POI.
#include "Studio/IntegrationUI/EditableFramework/EditableFrameworkTestSupport.h"
#include "Studio/Widgets/HeadlessMenu.h"

#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Command/ShapeEditOperations.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Menus/POIToolMenu.h"
#include "Tarn/Studio/IntegrationUI/Menus/ShapeToolMenu.h"

#include <imgui_internal.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

namespace Tarn::Studio::IntegrationUI::Testing {
namespace {

using filament::math::double3;

// Drives the tool menus the way a user would: menu() is drawn in each frame, and a test goes down
// one menu level per clickEntry call, which looks only in the innermost open menu. The menu has to
// be drawn again in each frame, since ImGui shows a popup only while it is submitted.
class ToolMenuTest : public InspectorFixture {
protected:
    ToolMenuTest() {
        f.project->selection.currentStage = f.s1;
        f.project->selection.currentLayer = f.l1;
    }

    std::function<void()> menu() {
        // poiMenu is read when the returned function runs, not when menu() is called, so a test
        // picks the POI menu by setting it before the first frame. The function holds this and
        // must not outlive the fixture.
        return [this] { poiMenu ? RenderPOIToolMenu(f.project) : RenderShapeToolMenu(f.project); };
    }
    bool poiMenu = false;

    // The innermost open menu, or the host window.
    static ImGuiWindow* MenuWindow() {
        ImGuiContext& g = *GImGui;
        // The stack runs from the outermost popup to the innermost. An entry that was opened but
        // not drawn yet has a null Window, and then the host is returned, not the parent popup.
        if (!g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window != nullptr) {
            return g.OpenPopupStack.back().Window;
        }
        return ImGui::FindWindowByName("host");
    }

    // Every item id hovered down a column of the innermost menu.
    std::set<ImGuiID> menuItems() {
        std::set<ImGuiID> ids;
        Studio::Testing::ScanMenu(
                MenuWindow(), [this] { frame(menu()); },
                [&ids](ImGuiID hovered, bool, ImVec2) {
                    ids.insert(hovered);
                    return false;
                });
        return ids;
    }

    // Clicks the entry whose label ends in "###key" in the innermost open menu.
    bool clickEntry(const std::string& key) {
        // ImGui hashes a label from its ### on, so the key finds the entry whatever text is shown
        // before it.
        return clickItem(
                [&key](ImGuiWindow* window) { return Studio::Testing::MenuEntryId(window, key); });
    }
    // Clicks the item whose id the function gives for the innermost open menu.
    bool clickItem(const std::function<ImGuiID(ImGuiWindow*)>& idIn) {
        frame(menu());
        ImGuiWindow* window = MenuWindow();
        const ImGuiID target = idIn(window);
        ImVec2 where;
        if (!Studio::Testing::ScanMenu(
                    window, [this] { frame(menu()); },
                    [&](ImGuiID hovered, bool, ImVec2 at) {
                        where = at;
                        // where is overwritten by each hovered item, so it is the target's place
                        // only because the scan ends at the match.
                        return hovered == target;
                    })) {
            return false;
        }
        click(where, menu());
        frame(menu());
        return true;
    }

    // side is -1 for the low edge, 0 for the centre and 1 for the high edge: a box from 20 to 30
    // has centre 25 and half extent 5, so side -1 gives 25 - 5 = 20. update() comes first so that
    // the box matches the shape's present vertices.
    static double Side(GeometryItem* item, int axis, int side) {
        Plan::Shape* shape = item->GetPlanShape();
        shape->update();
        return shape->box.center[axis] + side * shape->box.halfExtent[axis];
    }
};

TEST_F(ToolMenuTest, AlignLeftOfThreeBoxesIsOneHistoryEntry) {
    GeometryItem* g3 = f.AddSquare(f.l1, "G3", 7.0, -30.0);
    Identifiable* boxes[] = {f.g1, f.g2, g3};
    f.project->selection.Assign(boxes, 3);
    // Read before the click, because the alignment changes the shapes in place: -5, -5 and -35.
    const double depths[] = {Side(f.g1, 2, 0), Side(f.g2, 2, 0), Side(g3, 2, 0)};

    ASSERT_TRUE(clickEntry("align"));
    ASSERT_TRUE(clickEntry("align.left"));
    frame(menu());
    EXPECT_EQ(entries(), 1);
    for (int i = 0; i < 3; ++i) {
        auto* box = static_cast<GeometryItem*>(boxes[i]);
        EXPECT_NEAR(Side(box, 0, -1), 0.0, 1e-5) << i; // the leftmost edge, G1's
        EXPECT_NEAR(Side(box, 2, 0), depths[i], 1e-9) << "the other axis stays";
    }
    Undo();
    EXPECT_NEAR(Side(f.g2, 0, -1), 20.0, 1e-5);
    EXPECT_NEAR(Side(g3, 0, -1), 7.0, 1e-5);
    Redo();
    EXPECT_NEAR(Side(f.g2, 0, -1), 0.0, 1e-5);
    EXPECT_NEAR(Side(g3, 0, -1), 0.0, 1e-5);
}

TEST_F(ToolMenuTest, EverySideAndAxisLinesUpWithTheCommonBox) {
    struct Case {
        const char* name;
        int side;
        int axis;
        double expected; // the aligned side of every box
    };
    // G1 spans x 0..10, G2 20..30, G3 7..17; z: G1 and G2 -10..0, G3 -40..-30.
    const Case cases[] = {
            {"left", -1, 0, 0.0},  {"center", 0, 0, 15.0},  {"right", 1, 0, 30.0},
            {"top", -1, 2, -40.0}, {"middle", 0, 2, -20.0}, {"bottom", 1, 2, 0.0},
    };
    GeometryItem* g3 = f.AddSquare(f.l1, "G3", 7.0, -30.0);
    Identifiable* boxes[] = {f.g1, f.g2, g3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignShapes("Shape - Align", nullptr, boxes, c.side, c.axis);
        Manager().Flush();
        for (Identifiable* box : boxes)
            EXPECT_NEAR(Side(static_cast<GeometryItem*>(box), c.axis, c.side), c.expected, 1e-5);
        // Each row needs the original places: once left aligned, the boxes span only x 0 to 10,
        // and the next row would find its centre at 5, not 15.
        Undo();
    }
    const int before = entries();
    AlignShapes("Shape - Align", nullptr, {}, -1, 0);
    Manager().Flush();
    EXPECT_EQ(entries(), before) << "an empty selection records nothing";
}

TEST_F(ToolMenuTest, MoveToOffersEveryGeometryLayerButTheCurrentOne) {
    Layer* l4 = f.AddLayer(f.s1, "L4");
    f.project->selection.Select(f.g1);
    // Set again after Select, so that the test does not depend on what selecting does to the
    // current layer.
    f.project->selection.currentLayer = f.l1;
    ASSERT_TRUE(clickEntry("move.to"));
    ImGuiWindow* submenu = MenuWindow();
    // Were the submenu not open, MenuWindow would return the host, and the ids below, hashed from
    // the wrong window, would make the check for an absent l1 pass for nothing.
    ASSERT_NE(submenu, ImGui::FindWindowByName("host"));
    auto entryOf = [&](Layer* layer) {
        return ImHashStr(("###" + std::to_string(layer->GetId())).c_str(), 0, submenu->ID);
    };
    const std::set<ImGuiID> items = menuItems();
    EXPECT_EQ(items.count(entryOf(f.l1)), 0u) << "the current layer is not a target";
    EXPECT_EQ(items.count(entryOf(f.l2)), 1u);
    EXPECT_EQ(items.count(entryOf(l4)), 1u);

    ASSERT_TRUE(clickEntry(std::to_string(l4->GetId())));
    EXPECT_EQ(f.g1->GetParent(), l4);
    Undo();
    EXPECT_EQ(f.g1->GetParent(), f.l1);
}

TEST_F(ToolMenuTest, FlipsMirrorEachShapeAboutItsOwnCentroid) {
    // A triangle's centroid is not its box centre: the flip must use the centroid.
    GeometryItem* triangle = f.AddSquare(f.l1, "T", 0.0, 0.0);
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*triangle);
    data.vertices = {{0, 0, 0}, {9, 0, 0}, {0, 0, -9}};
    data.segments.clear();
    ShapeData::addSegment(data, 3, ShapeData::ClosedRing{});
    triangle->GetPlanShape()->flags |= Plan::Object::Changed;
    triangle->GetPlanShape()->update();
    // Collinear: no finite centroid, so the box centre (x 5, z -5) is the pivot.
    GeometryItem* line = f.AddSquare(f.l1, "C", 0.0, 0.0);
    Tarn::Impl::FeatureD& flat = GeometryItem::GetShapeData(*line);
    // These vertices average to x 4.67, which tells a pivot at their mean from one at the box
    // centre, 5.
    flat.vertices = {{0, 0, 0}, {4, 0, -4}, {10, 0, -10}};
    flat.segments.clear();
    ShapeData::addSegment(flat, 3, ShapeData::ClosedRing{});
    line->GetPlanShape()->flags |= Plan::Object::Changed;
    line->GetPlanShape()->update();

    struct Case {
        const char* key;
        double3 triangle[3]; // after the flip
        double3 line[3];
    };
    // The triangle's centroid is (3, 0, -3), so the vertical flip maps z to -6 - z (-9 becomes 3)
    // and the horizontal one maps x to 6 - x (9 becomes -3); its box centre, x 4.5, would give 0
    // there. The line turns about 5 and -5: z -4 becomes -6, x 4 becomes 6.
    const Case cases[] = {
            {"flip.vertical",
             {{0, 0, -6}, {9, 0, -6}, {0, 0, 3}},
             {{0, 0, -10}, {4, 0, -6}, {10, 0, 0}}},
            {"flip.horizontal",
             {{6, 0, 0}, {-3, 0, 0}, {6, 0, -9}},
             {{10, 0, 0}, {6, 0, -4}, {0, 0, -10}}},
    };
    Identifiable* shapes[] = {triangle, line};
    f.project->selection.Assign(shapes, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(clickEntry("flip"));
        ASSERT_TRUE(clickEntry(c.key));
        frame(menu());
        const auto& t = triangle->GetPlanShape()->data.vertices;
        const auto& l = line->GetPlanShape()->data.vertices;
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) {
                // A NaN fails here too, because no comparison with it is true.
                EXPECT_NEAR(t[i][k], c.triangle[i][k], 1e-9) << i;
                EXPECT_NEAR(l[i][k], c.line[i][k], 1e-9) << i;
            }
        }
        Undo();
        // The next row starts from the undone shapes. After the horizontal flip this x was -3.
        EXPECT_NEAR(t[1].x, 9.0, 1e-9);
    }
}

TEST_F(ToolMenuTest, ABookmarkedCategoryGoesToEverySelectedPOIWithItsLevels) {
    CategoryCatalog& catalog = CategoryCatalog::Get();
    // The catalogue is shared through Get(), so entries loaded elsewhere are dropped first and
    // this test's own at the end.
    catalog.clear();
    std::istringstream csv("#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                           "123,Shop,,,-45,2,1,1\n");
    ASSERT_TRUE(catalog.loadCsv(csv, ',', true));
    POIItem* second = f.AddTo<POIItem>(f.l1, "P2");
    Identifiable* pois[] = {f.p1, second};
    f.project->selection.Assign(pois, 2);
    poiMenu = true;
    ASSERT_TRUE(clickEntry("category"));
    ASSERT_TRUE(clickEntry("category.bookmark"));
    // The entry: the catalogue's label in the row of its position.
    const std::string label = catalog.entries[0].label;
    ASSERT_TRUE(clickItem([&label](ImGuiWindow* window) {
        // This entry has no ### key. Its id is rebuilt as ImGui makes it: the window's id is
        // hashed with the row number, as PushID(int) does, and the result seeds the hash of the
        // label.
        const int row = 0;
        return ImHashStr(label.c_str(), 0, ImHashData(&row, sizeof row, window->ID));
    }));
    for (Identifiable* object : pois) {
        const POIItem* poi = object->asPOIItem();
        EXPECT_EQ(poi->category, 123);
        EXPECT_EQ(poi->visibility, 2);
        EXPECT_EQ(poi->display, 1);
    }
    catalog.rebuildLists();
    ASSERT_EQ(catalog.recent.size(), 1u) << "the pick is remembered";
    EXPECT_EQ(catalog.recent[0]->ncode, 123);
    catalog.clear();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI::Testing
