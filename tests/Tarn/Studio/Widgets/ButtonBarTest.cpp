/*
 * Drives a button bar through hand-made Dear ImGui frames to check hovering, clicking and
 * tooltips, then checks where tooltips are placed as plain arithmetic. In the first test every
 * frame sets the mouse, queues and renders two buttons and handles both, so the results read
 * afterwards describe that frame. The shortcut callbacks are reached through a static call, not
 * through the bar, so the test swaps in recorders and puts the saved ones back at its end.
 */
#include "Tarn/Studio/Widgets/ButtonBar.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "Studio/Widgets/HeadlessImGui.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(ButtonBar, HoverShowsTheTooltipAndAClickFiresTheShortcut) {
    Testing::HeadlessImGui imgui(ImVec2(800, 600));
    std::vector<std::string> fired;
    const ButtonBar::ShortcutCalls saved = ButtonBar::Shortcuts();
    ButtonBar::Shortcuts().invoke = [&fired](const char* text) { fired.emplace_back(text); };
    ButtonBar::Shortcuts().label = [](const char*) { return std::string("A"); };
    ButtonBar bar("bar.test");
    bool tooltip = false;
    auto frame = [&](ImVec2 mouse, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 40));
        ImGui::Begin("##bar", nullptr, ImGuiWindowFlags_NoTitleBar);
        bar.setHeight(30.0f);
        bar.clear();
        bar.queue({"X", false, true, true});
        bar.queue({"Y", true, true, false});
        bar.render();
        bar.handleItem(0, "Navigation Mode", "A");
        bar.handleItem(1, "Disabled", "B");
        ImGui::End();
        // Dear ImGui keeps a window's record after its last use, so finding the tooltip by name is
        // not enough; Active tells whether it was drawn in this frame.
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        tooltip = tip != nullptr && tip->Active;
        ImGui::Render();
    };
    frame(ImVec2(-100, -100), false);
    ASSERT_EQ(bar.results().size(), 2u);
    EXPECT_TRUE(bar.queued().empty());
    // The first frame, with the mouse outside the display, lays the buttons out; its results give
    // the corner to aim at.
    const ImVec2 inside(bar.results()[0].x + 5, bar.results()[0].y + 5);
    frame(inside, false);
    frame(inside, false);
    EXPECT_TRUE(bar.results()[0].hovered);
    EXPECT_TRUE(tooltip);
    frame(inside, true);
    frame(inside, false); // released over the button: clicked, and no tooltip in that frame
    EXPECT_TRUE(bar.results()[0].clicked);
    EXPECT_FALSE(tooltip);
    EXPECT_EQ(fired, std::vector<std::string>{"A"});
    // The disabled button never fires.
    const ImVec2 second(bar.results()[1].x + 5, bar.results()[1].y + 5);
    frame(second, false);
    frame(second, true);
    frame(second, false);
    EXPECT_EQ(fired, std::vector<std::string>{"A"});
    ButtonBar::Shortcuts() = saved;
}

TEST(ButtonBar, TooltipsGoBelowTheirButtonUnlessTheDisplayEndsThere) {
    struct Case {
        float x, y;                    // the button's corner (buttons 24 high)
        float width, height;           // the tooltip's size
        ButtonBar::TooltipPlace place; // on a 1280 x 800 display
    };
    // Below means 8 under the button: 35 + 24 + 8 = 67. At y 772 that gives 804, past 800, so the
    // tooltip's bottom (pivot 1) goes 8 above the button, at 764. At x 1200 a width of 150 would
    // reach 1350, so the right edge is put at 1280.
    const Case cases[] = {
            {100, 35, 200, 40, {100, 67, 0, 0}},     // the tool bar: below
            {1100, 772, 150, 40, {1100, 764, 0, 1}}, // the status bar: above
            {1200, 772, 150, 40, {1280, 764, 1, 1}}, // ... and no further right than the edge
            {1200, 35, 150, 40, {1280, 67, 1, 0}},   {-4, 35, 150, 40, {0, 67, 0, 0}},
    };
    for (const Case& c : cases) {
        const ButtonBar::TooltipPlace p =
                ButtonBar::PlaceTooltip(c.x, c.y, 24.0f, c.width, c.height, 1280.0f, 800.0f);
        EXPECT_EQ(p.x, c.place.x) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.place.y) << c.x << "," << c.y;
        EXPECT_EQ(p.pivotX, c.place.pivotX) << c.x << "," << c.y;
        EXPECT_EQ(p.pivotY, c.place.pivotY) << c.x << "," << c.y;
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
