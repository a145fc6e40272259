/*
 * Checks the editor's process-wide context: flags and options kept by name, requests handed over
 * once, objects found by type and index, and the space and operation shared by the view gizmos.
 * Smaller checks cover the interface scale, the rotating scratch lists, the dock area names and
 * the tool bar's style. The tests reach one shared instance through Global(), so what they store
 * outlasts them; they use fresh names, bring state to a known start or put it back. Indexed
 * objects need an order of calls: the name pattern of the type first, then the objects, which the
 * gizmo calls then reach.
 */
#include <gtest/gtest.h>

#include <string>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayoutValues.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

GlobalContext& Global() { return GlobalContext::Instance(); }

TEST(GlobalContextTest, AbsentFlagsAndOptionsAreStoredWithTheirDefault) {
    // Names no earlier run of this test in the same process has stored: the context keeps its
    // flags and options until the process ends.
    static int run = 0;
    const std::string flag = "test.grid.toggle." + std::to_string(++run);
    const std::string option = "test.screen.layout.mode." + std::to_string(run);
    EXPECT_TRUE(Global().GetFlag(flag, true));
    // The first read stored true, so the different default given here is ignored.
    EXPECT_TRUE(Global().GetFlag(flag, false));
    Global().ClearFlag(flag);
    // Clearing stores false rather than removing the flag; a removed flag would read as the
    // default, true.
    EXPECT_FALSE(Global().GetFlag(flag, true));
    Global().SetFlag("test.created");
    EXPECT_TRUE(Global().GetFlag("test.created", false));
    EXPECT_FALSE(Global().IsStageLock());
    Global().SetAutoFocus(true);
    EXPECT_TRUE(Global().IsAutoFocus());
    Global().SetAutoFocus(false);

    EXPECT_EQ(Global().GetInt(option, -1), -1);
    // Still -1, stored by the read before; the 3 would count only for an absent option.
    EXPECT_EQ(Global().GetInt(option, 3), -1);
    Global().SetInt(option, 2);
    EXPECT_EQ(Global().GetInt(option, 3), 2);

    Global().CurrentMode() = InteractionMode::GraphDrawing;
    EXPECT_EQ(Global().CurrentMode(), InteractionMode::GraphDrawing);
    // CurrentMode() hands out a reference to the shared mode, so the test puts navigation back for
    // whatever runs next in the process.
    Global().CurrentMode() = InteractionMode::Navigation;
}

TEST(GlobalContextTest, RequestsAreTakenOnce) {
    int target = 0;
    Global().PostRequest("test.focus", &target, 7);
    const NamedSlot first = Global().TakeRequest("test.focus");
    EXPECT_EQ(first.object, &target);
    EXPECT_EQ(first.value, 7);
    // The first take emptied the request, so a second one yields a null object and 0 instead of
    // the old target and 7.
    const NamedSlot second = Global().TakeRequest("test.focus");
    EXPECT_EQ(second.object, nullptr);
    EXPECT_EQ(second.value, 0);
    EXPECT_EQ(Global().FindSlot("test.never"), nullptr);
}

struct Grid {};

TEST(GlobalContextTest, IndexedObjectsNeedTheirTypesPattern) {
    Grid grids[2];
    // Without a pattern for the type there is no name to build from the index, so registration is
    // refused.
    EXPECT_FALSE(Global().RegisterIndexedObject(&grids[0], 0));
    Global().RegisterNamePattern(typeid(Grid), "grid.0$%d");
    EXPECT_TRUE(Global().RegisterIndexedObject(&grids[0], 0));
    EXPECT_TRUE(Global().RegisterIndexedObject(&grids[1], 1));
    EXPECT_EQ(Global().FindIndexedObject<Grid>(0), &grids[0]);
    EXPECT_EQ(Global().FindIndexedObject<Grid>(1), &grids[1]);
    EXPECT_EQ(Global().FindIndexedObject<Grid>(4), nullptr);
    // The pattern with index 1 filled in gives the slot's name, so the same object can also be
    // found by plain name.
    EXPECT_EQ(Global().FindSlot("grid.0$1")->object, &grids[1]);
    // A name that would not fit 31 characters is refused.
    Global().RegisterNamePattern(typeid(Grid), "a.very.long.pattern.of.grids.0$%d");
    // The text before the number already has 31 characters, so index 12345 makes a name of 36.
    EXPECT_FALSE(Global().RegisterIndexedObject(&grids[0], 12345));
}

TEST(GlobalContextTest, GizmoSpaceCyclesAndWaitsForADrag) {
    // The four view gizmos as the start-up registers them: translate, target axes.
    Tarn::Gizmo* gizmos[4];
    Global().RegisterNamePattern(typeid(Tarn::Gizmo), "gizmo.0$%d");
    for (int i = 0; i < 4; ++i) {
        gizmos[i] = Testing::EngineContext().createGizmo();
        gizmos[i]->setOperation(1);
        gizmos[i]->setSpace(0);
        ASSERT_TRUE(Global().RegisterIndexedObject(gizmos[i], i));
    }
    // The cycle goes on from where earlier tests in the process left it: bring it round to the
    // first space.
    for (int i = 0; i < 3; ++i) {
        Global().CycleGizmoSpace();
        if ((gizmos[0]->state & GizmoState::kSpaceMask) == GizmoState::SpaceBit(0)) break;
    }
    ASSERT_EQ(gizmos[0]->state & GizmoState::kSpaceMask, GizmoState::SpaceBit(0));
    for (GizmoState* gizmo : gizmos) gizmo->state &= ~GizmoState::kSpaceChanged;
    for (const std::uint32_t expected :
         {GizmoState::SpaceBit(1), GizmoState::SpaceBit(2), GizmoState::SpaceBit(0)}) {
        Global().CycleGizmoSpace();
        for (GizmoState* gizmo : gizmos) {
            EXPECT_EQ(gizmo->state & GizmoState::kSpaceMask, expected);
            EXPECT_NE(gizmo->state & GizmoState::kSpaceChanged, 0u);
            // Cleared after each step, so that the next check sees a bit raised by that step
            // alone.
            gizmo->state &= ~GizmoState::kSpaceChanged;
        }
    }
    // While one gizmo is dragged nothing changes, and the cycle does not advance.
    gizmos[2]->state |= Gizmo::kBegin;
    Global().CycleGizmoSpace();
    Global().SetGizmoOperation(3);
    for (const GizmoState* gizmo : gizmos) {
        // Comparing both masks at once proves that the space is still the first and that no
        // changed bit was raised.
        EXPECT_EQ(gizmo->state & (GizmoState::kSpaceMask | GizmoState::kSpaceChanged),
                  GizmoState::SpaceBit(0));
        EXPECT_EQ(gizmo->operation, 1);
    }
    gizmos[2]->state &= ~Gizmo::kBegin;
    Global().CycleGizmoSpace();
    // Space 1 follows space 0; had the blocked call advanced the cycle, this would be space 2.
    EXPECT_EQ(gizmos[0]->state & GizmoState::kSpaceMask, GizmoState::SpaceBit(1));

    // The same space or operation raises no changed bit.
    for (GizmoState* gizmo : gizmos) {
        gizmo->state &= ~(GizmoState::kSpaceChanged | GizmoState::kOperationChanged);
    }
    Global().SetGizmoSpace(1);
    Global().SetGizmoOperation(1);
    EXPECT_EQ(gizmos[0]->state & (GizmoState::kSpaceChanged | GizmoState::kOperationChanged), 0u);
    Global().SetGizmoOperation(2);
    for (const GizmoState* gizmo : gizmos) {
        EXPECT_EQ(gizmo->operation, 2);
        EXPECT_NE(gizmo->state & GizmoState::kOperationChanged, 0u);
    }
    for (int i = 0; i < 4; ++i) {
        // The context outlives the gizmos, so each slot is set to null before its gizmo is
        // destroyed. The type is spelled out because nullptr cannot supply it.
        Global().RegisterIndexedObject<Tarn::Gizmo>(nullptr, i);
        gizmos[i]->destroy();
    }
}

TEST(GlobalContextTest, UiScaleFollowsWidthAndPixelRatio) {
    const struct {
        int window;
        int drawable;
        float scale;
    } cases[] = {
            {1280, 2560, 0.75f}, {1280, 1280, 1.0f}, {1920, 3840, 1.0f}, {3000, 3000, 1.5f},
            {1000, 500, 2.0f},   {3440, 3440, 2.0f}, {2560, 2560, 1.0f}, {3439, 3439, 1.5f},
    };
    // With equal widths the scale is 1 at 2560, 1.5 at 3000 and 3439, and 2 from 3440 on. A
    // drawable twice the window's width lowers it: 1280 gives 0.75 instead of 1.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(GlobalContext::ComputeUiScale(c.window, c.drawable), c.scale)
                << c.window << " x " << c.drawable;
    }
}

TEST(GlobalContextTest, ScratchListsRotateAndDockAreasHaveNames) {
    std::vector<Identifiable*>& first = Global().NextScratchList();
    first.push_back(nullptr);
    // Sixteen lists take turns: fifteen more calls give other lists and the next returns to the
    // first. A list is emptied only when its turn comes again, so its contents last until then.
    for (int i = 0; i < 15; ++i) {
        EXPECT_NE(&Global().NextScratchList(), &first);
    }
    EXPECT_EQ(first.size(), 1u);
    std::vector<Identifiable*>& again = Global().NextScratchList();
    EXPECT_EQ(&again, &first);
    EXPECT_TRUE(again.empty());

    const char* names[] = {"root", "left", "right", "down", "up", "center"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(DockLayoutValues::DockAreaName(i), names[i]);
    }
    EXPECT_STREQ(DockLayoutValues::DockAreaName(6), "");
}

TEST(GlobalContextTest, ToolBarButtonsFitTheBand) {
    Studio::Testing::HeadlessImGui imgui({1280, 800});
    ImGui::GetStyle().WindowPadding.y = 6.0f;
    const auto size = Global().ToolBarButtonSize();
    EXPECT_FLOAT_EQ(size[0], 24.0f);
    EXPECT_FLOAT_EQ(size[1], 24.0f);
    // The pops match the tool bar's pushes.
    ImGui::NewFrame();
    // Nine colours and one style variable are what PopToolBarStyle() has to take off.
    for (int i = 0; i < 9; ++i) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1, 0, 0, 1));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.0f);
    GlobalContext::PopToolBarStyle();
    // The pushed red has no blue part, so a blue value other than zero shows that the earlier
    // button colour is back.
    EXPECT_NE(ImGui::GetStyle().Colors[ImGuiCol_Button].z, 0.0f);
    ImGui::EndFrame();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
