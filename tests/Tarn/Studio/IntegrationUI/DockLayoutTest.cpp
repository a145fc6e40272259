#include "HeadlessImGui.h"

#include "Tarn/Studio/IntegrationUI/DockLayout.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

/// A fresh layout with the built-in panels in a headless context of the given size.
struct DockFixture {
    explicit DockFixture(ImVec2 display) : imgui(display), size(display) {
        layout.registerSettingsHandler(ImGui::GetCurrentContext());
        AddBuiltInPanels(layout, [this] { ++messageDraws; });
    }
    void frame() {
        ImGui::NewFrame();
        layout.render(0.0f, 32.0f, size.x, size.y - 64.0f); // between menu and status bars
        ImGui::Render();
    }
    Testing::HeadlessImGui imgui;
    ImVec2 size;
    DockLayout layout;
    int messageDraws = 0;
};

TEST(DockLayout, GroupIdsComeFromFixedStrings) {
    DockLayout layout;
    EXPECT_EQ(BuildDockWindowName(layout, DockDown, 2), ImHashStr("dock.window.down$0"));
    EXPECT_EQ(layout.slot(DockDown, 0, 1), ImHashStr("dock.window.down$1@0"));
    BuildDockWindowName(layout, DockDown, 1);
    EXPECT_EQ(layout.slot(DockDown, 1, 0), ImHashStr("dock.window.down$0@1"));
    EXPECT_EQ(layout.slot(DockDown, 1, 1), 0u);
    layout.buildInitialLayout(); // down already has groups: only left and right are added
    EXPECT_EQ(layout.groups[DockDown].size(), 2u);
    EXPECT_EQ(layout.groups[DockLeft].size(), 2u);
    EXPECT_EQ(layout.groups[DockRight].size(), 1u);
    EXPECT_EQ(layout.rootId, ImHashStr("dock.layout.root"));
}

TEST(DockLayout, SevenPanelsTakeTheirRegionsAndTabs) {
    for (ImVec2 display : {ImVec2(1920, 1080), ImVec2(1280, 800)}) {
        DockFixture f(display);
        f.frame();
        f.frame();
        const DockPlacement* hierarchy = f.layout.placement("window.stage");
        const DockPlacement* table = f.layout.placement("window.table");
        const DockPlacement* editable = f.layout.placement("window.editable");
        const DockPlacement* history = f.layout.placement("window.history");
        const DockPlacement* message = f.layout.placement("window.message");
        const DockPlacement* asset = f.layout.placement("window.asset");
        const DockPlacement* street = f.layout.placement("window.viewer.street");
        ASSERT_TRUE(hierarchy && table && editable && history && message && asset && street)
                << display.x;
        // Tabs of one slot, one of them shown.
        EXPECT_EQ(hierarchy->slot, table->slot);
        EXPECT_NE(hierarchy->selected, table->selected);
        EXPECT_EQ(editable->slot, history->slot);
        EXPECT_NE(editable->selected, history->selected);
        // Message and Asset: two windows of the down group, side by side.
        EXPECT_NE(message->slot, asset->slot);
        EXPECT_TRUE(message->selected && asset->selected);
        EXPECT_FLOAT_EQ(message->y, asset->y);
        EXPECT_FLOAT_EQ(message->x + message->width, asset->x);
        // Regions: left at the left edge, right at the right edge, down at the bottom between.
        EXPECT_FLOAT_EQ(hierarchy->x, 0.0f);
        EXPECT_FLOAT_EQ(editable->x + editable->width, display.x);
        EXPECT_FLOAT_EQ(message->x, hierarchy->width);
        EXPECT_FLOAT_EQ(asset->x + asset->width, editable->x);
        EXPECT_FLOAT_EQ(message->y + message->height, display.y - 32.0f);
        EXPECT_EQ(street->slot, 0u); // a window of its own
        EXPECT_GT(f.messageDraws, 0);
    }
}

TEST(DockLayout, LayoutFileRestoresPlacementAndSelectedTabs) {
    std::string ini;
    {
        DockFixture f(ImVec2(1280, 800));
        f.frame();
        ini = ImGui::SaveIniSettingsToMemory();
    }
    EXPECT_NE(ini.find("[TessaryDock][Panels]"), std::string::npos);
    EXPECT_NE(ini.find("[TessaryDock][Selected]"), std::string::npos);

    // The placement read from the file wins over a panel's default target.
    std::string second;
    {
        DockFixture f(ImVec2(1280, 800));
        for (DockPanel& panel : f.layout.panels()) {
            if (panel.key == "window.table") panel.target = f.layout.slot(DockRight, 0, 0);
        }
        ImGui::LoadIniSettingsFromMemory(ini.c_str());
        f.frame();
        f.frame();
        const unsigned left = f.layout.placement("window.stage")->slot;
        EXPECT_EQ(f.layout.placement("window.table")->slot, left);
        EXPECT_TRUE(f.layout.placement("window.stage")->selected);
        // Make Table the shown tab of the left node in the file.
        second = ImGui::SaveIniSettingsToMemory();
        char line[64];
        std::snprintf(line, sizeof line, "%08X=window.stage", left);
        const std::size_t at = second.find(line);
        ASSERT_NE(at, std::string::npos);
        second.replace(at, std::string(line).size(), std::string(line, 9) + "window.table");
    }
    DockFixture f(ImVec2(1920, 1080));
    ImGui::LoadIniSettingsFromMemory(second.c_str());
    f.frame();
    f.frame();
    EXPECT_TRUE(f.layout.placement("window.table")->selected);
    EXPECT_FALSE(f.layout.placement("window.stage")->selected);
    EXPECT_EQ(f.layout.placement("window.table")->slot, f.layout.placement("window.stage")->slot);
    // Still selected after more frames (the request is applied once, the choice stays).
    f.frame();
    EXPECT_TRUE(f.layout.placement("window.table")->selected);
}

// A tab dragged out of its slot becomes a window of its own that moves with the mouse (what the
// window migrator carries into a native window); redocking puts it back into its slot.
TEST(DockLayout, ATabDraggedOutOfItsSlotIsTornOffAndRedocked) {
    DockFixture f(ImVec2(1280, 800));
    f.frame();
    f.frame();
    const DockPlacement* placed = f.layout.placement("window.message");
    ASSERT_NE(placed, nullptr);
    const unsigned slot = placed->slot;
    ASSERT_NE(slot, 0u);
    // Press on the Message tab (the first tab of its slot, at its top left), then drag upwards
    // out of the slot.
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 tab(placed->x + 20.0f, placed->y + 12.0f);
    io.MousePos = tab;
    f.frame();
    io.MouseDown[0] = true;
    f.frame();
    for (float dy : {-10.0f, -40.0f, -120.0f}) {
        io.MousePos = ImVec2(tab.x, tab.y + dy);
        f.frame();
    }
    f.frame();
    placed = f.layout.placement("window.message");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->slot, 0u); // a window of its own
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_NE(g.MovingWindow, nullptr);
    EXPECT_EQ(g.MovingWindow->ID, ImHashStr("###window.message"));
    // It follows the mouse.
    const ImVec2 before(placed->x, placed->y);
    io.MousePos = ImVec2(tab.x + 50.0f, tab.y - 100.0f);
    f.frame();
    f.frame();
    placed = f.layout.placement("window.message");
    EXPECT_NEAR(placed->x - before.x, 50.0f, 1.0f);
    io.MouseDown[0] = false;
    f.frame();

    f.layout.redock("window.message");
    f.frame();
    EXPECT_EQ(f.layout.placement("window.message")->slot, slot);
}

TEST(DockLayout, AFreeWindowWithAnOpenFlagHasACloseButtonAndIsSkippedWhileClosed) {
    DockFixture f(ImVec2(1280, 800));
    bool open = false;
    int drawn = 0, followed = 0;
    DockPanel panel;
    panel.icon = "\xEE\xA3\x97";
    panel.title = "Viewer";
    panel.key = "window.test.viewer";
    panel.content = [&] { ++drawn; };
    panel.open = &open;
    panel.whileClosed = [&] {
        if (++followed == 2) open = true; // something to show: it opens itself
    };
    f.layout.addPanel(std::move(panel));
    const ImGuiWindow* window = nullptr;
    auto find = [&] {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string(w->Name).find("###window.test.viewer") != std::string::npos) return w;
        }
        return static_cast<ImGuiWindow*>(nullptr);
    };

    f.frame(); // closed: only followed
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(followed, 1);
    EXPECT_EQ(find(), nullptr);
    f.frame(); // opens itself; drawn from the next frame on
    f.frame();
    EXPECT_EQ(followed, 2);
    EXPECT_EQ(drawn, 1);
    window = find();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->HasCloseButton);

    // Closed (as its close button does): the window goes and only the follower runs again.
    open = false;
    f.frame();
    f.frame();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(followed, 4);
    EXPECT_FALSE(find()->Active);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
