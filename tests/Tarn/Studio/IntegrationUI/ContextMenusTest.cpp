// The right-click menus: a slider gesture of the rotation is one history entry with the net
// angle; the hierarchy menu opens for stages and groups only.
#include "HeadlessImGui.h"
#include "IntegrationUI/Command/CommandTestSupport.h"

#include "Tarn/Studio/IntegrationUI/ContextMenus.h"
#include "Tarn/Studio/IntegrationUI/GlobalContext.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;

// The plan shapes of the fixture after rotating G1 and G2 by the slider values in turn, as one
// gesture.
std::string RotateBySlider(std::initializer_list<float> values) {
    CommandFixture f;
    Manager().Reset();
    Identifiable* shapes[] = {f.g1, f.g2};
    f.project->selection.Assign(shapes, 2);
    PlanRotateState& rotate = PlanRotateState::Instance();
    rotate.pivotMode = 1;
    for (float value : values) {
        rotate.change(f.project->selection, value);
        Manager().Flush();
    }
    rotate.reset();
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 1);
    std::string dump = DumpDocument(*f.project, false);
    Undo();
    EXPECT_NE(DumpDocument(*f.project, false), dump); // the one undo takes the whole gesture back
    Manager().Reset();
    return dump;
}

TEST(PlanRotateState, ASliderGestureIsOneEntryWithTheNetAngle) {
    const std::string gesture = RotateBySlider({30.0f, 10.0f});
    const std::string direct = RotateBySlider({10.0f});
    EXPECT_EQ(gesture, direct);
    EXPECT_EQ(PlanRotateState::Instance().angle, 0.0f);
    EXPECT_FALSE(PlanRotateState::Instance().active);
}

TEST(ContextMenus, TheHierarchyMenuOpensForStagesAndGroupsOnly) {
    Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
    CommandFixture f;
    GlobalContext& global = GlobalContext::Instance();
    Project* previous = global.GetEditorState();
    global.SetEditorState(f.project);
    const float rect[4] = {0, 0, 800, 600};
    auto frame = [&] {
        ImGui::NewFrame();
        RenderContextMenus(rect);
        const bool open = ImGui::IsPopupOpen("##context.menu.hierarchy");
        ImGui::Render();
        return open;
    };
    struct Case {
        Identifiable* object;
        bool opens;
    };
    const Case cases[] = {{f.l1, false}, {f.m1, false}, {f.s1, true}, {f.ga, true}};
    for (const Case& c : cases) {
        ImGui::ClosePopupsOverWindow(nullptr, false);
        frame();
        global.PostRequest("item.context.request", c.object, 0);
        EXPECT_EQ(frame(), c.opens) << c.object->displayName();
        // The request is consumed and the object kept as the menu's target.
        EXPECT_EQ(global.FindSlot("item.context.request")->object, nullptr);
        EXPECT_EQ(global.FindSlot("item.context.target")->object, c.object);
    }
    global.SetEditorState(previous);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
