#include "Studio/Widgets/HeadlessImGui.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    Studio::Testing::HeadlessImGui imgui;
    ImVec2 size;
    DockLayout layout;
    int messageDraws = 0;
};

/// A window of its own's layout with three panels in a headless context of its size.
struct WindowFixture {
    explicit WindowFixture(std::vector<std::string> keys = {"test.a", "test.b", "test.c"})
        : imgui(ImVec2(640, 480)) {
        for (const std::string& key : keys) {
            DockPanel panel;
            panel.key = key;
            panel.title = key.substr(5);
            layout.addPanel(std::move(panel));
        }
    }
    void frame() {
        ImGui::NewFrame();
        layout.render(0.0f, 0.0f, 640.0f, 480.0f);
        ImGui::Render();
    }
    Studio::Testing::HeadlessImGui imgui;
    DockLayout layout{DockModel::Kind::Window};
};

/// The middle of a panel's tab in the tab bar of its node (the last frame's).
ImVec2 TabCentre(const DockLayout& layout, const std::string& key) {
    const DockPlacement* placed = layout.placement(key);
    if (placed == nullptr || placed->slot == 0) return ImVec2(-1, -1);
    char name[48];
    std::snprintf(name, sizeof name, "##dock.slot.%08X", placed->slot);
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr) return ImVec2(-1, -1);
    ImGuiTabBar* bar = ImGui::GetCurrentContext()->TabBars.GetByKey(window->GetID("##tabs"));
    if (bar == nullptr) return ImVec2(-1, -1);
    for (const ImGuiTabItem& tab : bar->Tabs) {
        if (std::string(bar->GetTabName(&tab)).find("###" + key) == std::string::npos) continue;
        return ImVec2(bar->BarRect.Min.x + tab.Offset + tab.Width * 0.5f,
                      (bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f);
    }
    return ImVec2(-1, -1);
}

/// Presses at a point, moves to another in steps (running a frame each) and lets go.
template <class Frame> void Drag(Frame&& frame, ImVec2 from, ImVec2 to, int steps = 8) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    frame();
    io.MouseDown[0] = true;
    frame();
    for (int i = 1; i <= steps; ++i) {
        io.MousePos = ImVec2(from.x + (to.x - from.x) * float(i) / float(steps),
                             from.y + (to.y - from.y) * float(i) / float(steps));
        frame();
    }
    io.MouseDown[0] = false;
    frame();
    frame();
    frame();
}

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
    EXPECT_NE(ini.find("[TessaryDock][Layout]"), std::string::npos);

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
        // Make Table (the second tab) the shown tab of the left node in the file.
        second = ImGui::SaveIniSettingsToMemory();
        char line[64];
        std::snprintf(line, sizeof line, "Leaf=left/ %08X 0", left);
        const std::size_t at = second.find(line);
        ASSERT_NE(at, std::string::npos) << second;
        second[at + std::strlen(line) - 1] = '1';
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

/// Presses on a panel's tab, drags it in steps (leaving its node first) to a point and lets go.
void DragTab(DockFixture& f, const char* key, ImVec2 to) {
    const DockPlacement* placed = f.layout.placement(key);
    ASSERT_NE(placed, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 tab(placed->x + 20.0f, placed->y + 12.0f);
    io.MousePos = tab;
    f.frame();
    io.MouseDown[0] = true;
    f.frame();
    const ImVec2 out(tab.x, tab.y - 60.0f);
    for (int i = 1; i <= 4; ++i) {
        io.MousePos = ImVec2(tab.x, tab.y + (out.y - tab.y) * float(i) / 4.0f);
        f.frame();
    }
    for (int i = 1; i <= 8; ++i) {
        io.MousePos = ImVec2(out.x + (to.x - out.x) * float(i) / 8.0f,
                             out.y + (to.y - out.y) * float(i) / 8.0f);
        f.frame();
    }
    io.MouseDown[0] = false;
    f.frame();
    f.frame();
    f.frame();
}

// A tab dragged over a node and let go docks there: in its middle as a tab (shown), at its edge
// beside it; an earlier version's layout goes nowhere else. The new place survives the layout
// file.
TEST(DockLayout, ATabDroppedOnANodeDocksThere) {
    struct Case {
        const char* name;
        const char* onto;
        float fx, fy; ///< where in the node it is dropped (share of its width and height)
        enum { Tab, Above, Below, LeftOf, Floating } expected;
    };
    const Case cases[] = {
            {"middle of the right node", "window.editable", 0.5f, 0.5f, Case::Tab},
            {"bottom edge of the right node", "window.editable", 0.5f, 0.95f, Case::Below},
            {"top edge of the left node", "window.stage", 0.5f, 0.15f, Case::Above},
            {"left edge of the right node", "window.history", 0.05f, 0.5f, Case::LeftOf},
            {"over the scene", nullptr, 0.5f, 0.4f, Case::Floating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockPlacement before;
        std::string ini;
        {
            DockFixture f(ImVec2(1280, 800));
            f.frame();
            f.frame();
            DockPlacement target{0, 1280 * 0.2f, 32.0f, 1280 * 0.6f, 736.0f * 0.75f, true};
            if (c.onto != nullptr) target = *f.layout.placement(c.onto);
            DragTab(f, "window.message",
                    ImVec2(target.x + target.width * c.fx, target.y + target.height * c.fy));
            const DockPlacement* message = f.layout.placement("window.message");
            ASSERT_NE(message, nullptr);
            const DockPlacement* onto = c.onto ? f.layout.placement(c.onto) : nullptr;
            switch (c.expected) {
            case Case::Tab:
                EXPECT_EQ(message->slot, onto->slot);
                EXPECT_TRUE(message->selected);
                break;
            case Case::Below:
            case Case::Above:
            case Case::LeftOf:
                EXPECT_NE(message->slot, 0u);
                EXPECT_NE(message->slot, onto->slot);
                EXPECT_TRUE(message->selected);
                if (c.expected == Case::Below) {
                    EXPECT_GT(message->y, onto->y);
                } else if (c.expected == Case::Above) {
                    EXPECT_LT(message->y, onto->y);
                } else {
                    EXPECT_LT(message->x, onto->x);
                }
                break;
            case Case::Floating: EXPECT_EQ(message->slot, 0u); break;
            }
            before = *message;
            ini = ImGui::SaveIniSettingsToMemory();
        }
        // A restart puts it where it was left.
        DockFixture g(ImVec2(1280, 800));
        ImGui::LoadIniSettingsFromMemory(ini.c_str());
        g.frame();
        g.frame();
        const DockPlacement* after = g.layout.placement("window.message");
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->slot, before.slot);
        EXPECT_EQ(after->selected, before.selected);
        if (before.slot != 0) {
            EXPECT_FLOAT_EQ(after->x, before.x);
            EXPECT_FLOAT_EQ(after->y, before.y);
            EXPECT_FLOAT_EQ(after->width, before.width);
            EXPECT_FLOAT_EQ(after->height, before.height);
        }
    }
}

// Layout files of an earlier version, or naming panels that no longer exist, still open: what
// is known is used, the rest goes to its default place.
TEST(DockLayout, OlderAndForeignLayoutFilesStillOpen) {
    DockLayout ids;
    ids.buildInitialLayout();
    char right[16], left[16];
    std::snprintf(right, sizeof right, "%08X", ids.slot(DockRight, 0, 0));
    std::snprintf(left, sizeof left, "%08X", ids.slot(DockLeft, 0, 0));
    struct Case {
        const char* name;
        std::string ini;
        const char* table; ///< "left", "right" or "free"
        bool tableShown;
    };
    const Case cases[] = {
            {"earlier version",
             std::string("[TessaryDock][Panels]\nwindow.table=") + right +
                     "\nwindow.gone=12345678\nwindow.stage=" + left +
                     "\n\n[TessaryDock][Selected]\n" + right + "=window.table\n",
             "right", true},
            {"earlier version, a window of its own",
             "[TessaryDock][Panels]\nwindow.table=00000000\n", "free", true},
            {"panels that no longer exist",
             std::string("[TessaryDock][Layout]\nSplit=right/ v 0.5\nLeaf=right/0 ") + right +
                     " 0\nTab=right/0 window.gone\nLeaf=right/1 0000ABCD 0\nTab=right/1 "
                     "window.table\nWindow=10 10 300 200 window.gone\n",
             "right", true},
            {"damaged", "[TessaryDock][Layout]\nLeaf=left/\nTab=\n\x01\x02=\n", "left", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockFixture f(ImVec2(1280, 800));
        ImGui::LoadIniSettingsFromMemory(c.ini.c_str(), c.ini.size());
        f.frame();
        f.frame();
        const DockPlacement* table = f.layout.placement("window.table");
        ASSERT_NE(table, nullptr);
        const std::string where = table->slot == 0 ? "free" : table->x == 0 ? "left" : "right";
        EXPECT_EQ(where, c.table);
        EXPECT_EQ(table->selected, c.tableShown);
        // Every other panel is at its default place.
        EXPECT_EQ(f.layout.placement("window.stage")->x, 0.0f);
        EXPECT_EQ(f.layout.placement("window.message")->slot, f.layout.slot(DockDown, 0, 0));
        EXPECT_EQ(f.layout.placement("window.asset")->slot, f.layout.slot(DockDown, 0, 1));
        EXPECT_TRUE(f.layout.takeRestoredWindows().empty());
    }
}

// The bar between two panel areas is dragged to size them; the sizes survive a restart.
TEST(DockLayout, DraggingTheBarBetweenTwoAreasSizesThemAndIsKept) {
    std::string ini;
    float message = 0, asset = 0;
    {
        DockFixture f(ImVec2(1280, 800));
        f.frame();
        f.frame();
        const DockPlacement before = *f.layout.placement("window.message");
        const float border = before.x + before.width;
        const float y = before.y + before.height * 0.5f;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(border, y);
        f.frame();
        io.MouseDown[0] = true;
        f.frame();
        for (int i = 1; i <= 5; ++i) {
            io.MousePos = ImVec2(border + 20.0f * float(i), y);
            f.frame();
        }
        io.MouseDown[0] = false;
        f.frame();
        f.frame();
        message = f.layout.placement("window.message")->width;
        asset = f.layout.placement("window.asset")->width;
        EXPECT_NEAR(message, before.width + 100.0f, 2.0f);
        EXPECT_NEAR(message + asset, 2 * before.width, 1.0f);
        ini = ImGui::SaveIniSettingsToMemory();
    }
    DockFixture g(ImVec2(1280, 800));
    ImGui::LoadIniSettingsFromMemory(ini.c_str());
    g.frame();
    g.frame();
    EXPECT_NEAR(g.layout.placement("window.message")->width, message, 1.0f);
    EXPECT_NEAR(g.layout.placement("window.asset")->width, asset, 1.0f);
}

TEST(DockLayout, ResetLayoutPutsEveryPanelBack) {
    DockFixture f(ImVec2(1280, 800));
    f.frame();
    const unsigned table = f.layout.placement("window.table")->slot;
    const unsigned message = f.layout.placement("window.message")->slot;
    EXPECT_TRUE(f.layout.dockAt("window.table",
                                {DockRight, f.layout.slot(DockRight, 0, 0), DockSide::Bottom}));
    f.layout.undock("window.message", 0, 0);
    f.frame();
    EXPECT_NE(f.layout.placement("window.table")->slot, table);
    EXPECT_EQ(f.layout.placement("window.message")->slot, 0u);
    f.layout.resetLayout();
    f.frame();
    f.frame();
    EXPECT_EQ(f.layout.placement("window.table")->slot, table);
    EXPECT_EQ(f.layout.placement("window.message")->slot, message);
    EXPECT_EQ(f.layout.placement("window.asset")->x,
              f.layout.placement("window.message")->x +
                      f.layout.placement("window.message")->width);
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
    panel.icon = kIconCamera;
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

// A window of its own docks its panels as the main window does: they start as tabs of the node
// that fills it, a tab pulled into a node's outer quarter splits it, dropped in a node's middle it
// is a tab there. Its record brings the tree back; a record of an earlier version (keys only)
// makes the panels tabs of one node, in the record's order, even where the Dear ImGui context
// still holds a tab bar of an earlier node of that id (the fixtures made later draw in the first
// one's context, as a window of the pool used again does).
TEST(DockLayout, AWindowOfItsOwnTakesTabsAndSplitsAsTheMainWindowDoes) {
    WindowFixture f;
    auto frame = [&f] { f.frame(); };
    f.frame();
    f.frame();
    const DockPlacement* a = f.layout.placement("test.a");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->slot, 0u);
    EXPECT_EQ(f.layout.placement("test.b")->slot, a->slot);
    EXPECT_EQ(f.layout.placement("test.c")->slot, a->slot);
    EXPECT_TRUE(a->selected);
    EXPECT_FLOAT_EQ(a->width, 640.0f);
    EXPECT_FLOAT_EQ(a->height, 480.0f);

    // C pulled down off the bar into the node's right quarter: beside A and B.
    Drag(frame, TabCentre(f.layout, "test.c"), ImVec2(620, 300));
    const DockPlacement c = *f.layout.placement("test.c");
    a = f.layout.placement("test.a");
    EXPECT_NE(c.slot, 0u);
    EXPECT_NE(c.slot, a->slot);
    EXPECT_GT(c.x, a->x);
    EXPECT_NEAR(c.width, 320.0f, 1.0f);
    // B dropped in the middle of C's node: a tab there, shown.
    Drag(frame, TabCentre(f.layout, "test.b"), ImVec2(c.x + c.width * 0.5f, 300));
    EXPECT_EQ(f.layout.placement("test.b")->slot, c.slot);
    EXPECT_TRUE(f.layout.placement("test.b")->selected);
    EXPECT_FALSE(f.layout.placement("test.c")->selected);
    EXPECT_EQ(f.layout.shownKeys(), (std::vector<std::string>{"test.a", "test.b"}));

    DockWindowRecord record;
    f.layout.fillRecord(record);
    EXPECT_EQ(record.keys, (std::vector<std::string>{"test.a", "test.c", "test.b"}));
    {
        WindowFixture g;
        g.layout.restoreWindow(record);
        g.frame();
        g.frame();
        EXPECT_EQ(g.layout.placement("test.b")->slot, g.layout.placement("test.c")->slot);
        EXPECT_NE(g.layout.placement("test.a")->slot, g.layout.placement("test.c")->slot);
        EXPECT_TRUE(g.layout.placement("test.b")->selected);
        EXPECT_FLOAT_EQ(g.layout.placement("test.c")->x, c.x);
    }
    WindowFixture g;
    g.layout.restoreWindow({0, 0, 640, 480, {"test.c", "test.a"}, ""});
    {
        const DockNode* leaf = g.layout.model().leafOf("test.c");
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->tabs, (std::vector<std::string>{"test.c", "test.a"})) << "restored";
    }
    g.layout.panels()[1].shown = false; // test.b: not in this window
    g.frame();
    g.frame();
    const DockNode* leaf = g.layout.model().leafOf("test.c");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->tabs, (std::vector<std::string>{"test.c", "test.a"}));
    EXPECT_EQ(g.layout.placement("test.b"), nullptr);
}

// The only panel of a window of its own floats as soon as its tab is dragged (the window
// migrator then moves the whole window); let go, it fills its window again.
TEST(DockLayout, TheOnlyTabOfAWindowFloatsAtOnceAndFillsItAgainWhenLetGo) {
    WindowFixture f({"test.only"});
    f.frame();
    f.frame();
    const ImVec2 tab = TabCentre(f.layout, "test.only");
    ASSERT_GE(tab.x, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = tab;
    f.frame();
    io.MouseDown[0] = true;
    f.frame();
    io.MousePos = ImVec2(tab.x + 10.0f, tab.y); // along its bar
    f.frame();
    f.frame();
    EXPECT_EQ(f.layout.placement("test.only")->slot, 0u);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_NE(g.MovingWindow, nullptr);
    EXPECT_EQ(g.MovingWindow->ID, ImHashStr("###test.only"));
    io.MouseDown[0] = false;
    f.frame();
    f.frame();
    EXPECT_NE(f.layout.placement("test.only")->slot, 0u);
    EXPECT_FLOAT_EQ(f.layout.placement("test.only")->width, 640.0f);
}

/// Right-clicks a panel's tab and clicks the first item of the menu that opens.
template <class Frame> void ChooseFromTabMenu(Frame&& frame, ImVec2 tab) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = tab;
    frame();
    io.MouseDown[1] = true;
    frame();
    io.MouseDown[1] = false;
    frame();
    frame();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    const ImGuiWindow* menu = g.OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    io.MousePos = ImVec2(menu->Pos.x + 20.0f,
                         menu->Pos.y + g.Style.WindowPadding.y + ImGui::GetFontSize() * 0.5f);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
}

// "Move to New Window" in a tab's context menu hands the panel and the place it shows to the
// window migrator; in a window of its own that holds nothing else it offers nothing.
TEST(DockLayout, ATabsContextMenuSendsThePanelToANewWindow) {
    std::vector<std::pair<std::string, DockRect>> asked;
    auto ask = [&asked](const std::string& key, const DockRect& area) {
        asked.emplace_back(key, area);
    };
    {
        DockFixture f(ImVec2(1280, 800));
        f.layout.onMoveToNewWindow = ask;
        f.frame();
        f.frame();
        const DockPlacement message = *f.layout.placement("window.message");
        ChooseFromTabMenu([&f] { f.frame(); }, TabCentre(f.layout, "window.message"));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, "window.message");
        EXPECT_FLOAT_EQ(asked[0].second.x, message.x);
        EXPECT_FLOAT_EQ(asked[0].second.y, message.y);
        EXPECT_FLOAT_EQ(asked[0].second.w, message.width);
        EXPECT_FLOAT_EQ(asked[0].second.h, message.height);
        // A tab of a node with others: the panel's area below the tab bar.
        ChooseFromTabMenu([&f] { f.frame(); }, TabCentre(f.layout, "window.table"));
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].first, "window.table");
        EXPECT_GT(asked[1].second.y, f.layout.placement("window.table")->y);
    }
    WindowFixture f({"test.only"});
    f.layout.onMoveToNewWindow = ask;
    f.frame();
    f.frame();
    ChooseFromTabMenu([&f] { f.frame(); }, TabCentre(f.layout, "test.only"));
    EXPECT_EQ(asked.size(), 2u);
}

// The inner edges of the left, right and bottom regions are dragged to size them against the
// scene, which keeps 160 points; the sizes survive a restart. Edges and the bars between panels
// are taken a few points beside the border too.
TEST(DockLayout, RegionEdgesSizeTheRegionsAgainstTheScene) {
    std::string ini;
    {
        DockFixture f(ImVec2(1280, 800));
        auto frame = [&f] { f.frame(); };
        f.frame();
        f.frame();
        EXPECT_FLOAT_EQ(f.layout.regionSize(DockLeft), 0.0f);
        const DockPlacement stage = *f.layout.placement("window.stage");
        const float edge = stage.x + stage.width;
        Drag(frame, ImVec2(edge + 4, 300), ImVec2(edge + 104, 300), 5);
        EXPECT_NEAR(f.layout.regionSize(DockLeft), stage.width + 100.0f, 1.0f);
        // Not over the scene's last 160 points beside the right region.
        const DockPlacement editable = *f.layout.placement("window.editable");
        Drag(frame, ImVec2(edge, 300), ImVec2(edge + 2000, 300), 5);
        EXPECT_NEAR(f.layout.regionSize(DockLeft), 1280.0f - editable.width - 160.0f, 1.0f);
        // The bottom region's top edge, dragged up.
        const DockPlacement message = *f.layout.placement("window.message");
        Drag(frame, ImVec2(message.x + 60, message.y), ImVec2(message.x + 60, message.y - 50), 5);
        EXPECT_NEAR(f.layout.regionSize(DockDown), message.height + 50.0f, 1.0f);
        EXPECT_FLOAT_EQ(f.layout.regionSize(DockRight), 0.0f);
        // The bar between Message and Asset, taken 4 points left of their border.
        const DockPlacement m = *f.layout.placement("window.message");
        const float border = m.x + m.width, middle = m.y + m.height * 0.5f;
        Drag(frame, ImVec2(border - 4, middle), ImVec2(border + 56, middle), 5);
        EXPECT_NEAR(f.layout.placement("window.message")->width, m.width + 60.0f, 1.0f);
        EXPECT_NEAR(f.layout.placement("window.asset")->x, border + 60.0f, 1.0f);
        ini = ImGui::SaveIniSettingsToMemory();
    }
    DockFixture g(ImVec2(1280, 800));
    ImGui::LoadIniSettingsFromMemory(ini.c_str());
    g.frame();
    EXPECT_NEAR(g.layout.regionSize(DockLeft), 1280.0f - 256.0f - 160.0f, 1.0f);
    EXPECT_NEAR(g.layout.regionSize(DockDown), 736.0f * 0.25f + 50.0f, 1.0f);
}

// An empty region takes no room, but a panel dragged where it would be shows there and docks
// there; a drag that the window migrator takes to another window docks nowhere here.
TEST(DockLayout, AnEmptyRegionTakesADropWhereItWouldBe) {
    DockFixture f(ImVec2(1280, 800));
    const float top = 32, inner = 736;
    DockLayout::Area areas[DockRegionCount];
    auto frame = [&] {
        const bool down = f.layout.regionHasPanels(DockDown);
        const float band = down ? 184.0f : 0.0f;
        areas[DockRoot] = {0, top, 1280, inner, false, {}};
        areas[DockLeft] = {0, top, 256, inner, false, {}};
        areas[DockRight] = {1024, top, 256, inner, false, {}};
        areas[DockDown] = {
                256, top + inner - band, 768, band, true, {256, top + inner - 184, 768, 184}};
        areas[DockUp] = {256, top, 768, 30, true, {}};
        areas[DockCenter] = {256, top + 30, 768, inner - 30 - band, false, {}};
        ImGui::NewFrame();
        f.layout.render(areas);
        ImGui::Render();
    };
    for (DockPanel& panel : f.layout.panels())
        if (panel.key == "window.message" || panel.key == "window.asset") panel.shown = false;
    frame();
    frame();
    EXPECT_FALSE(f.layout.regionHasPanels(DockDown));

    // Table over where the bottom region would be: docked there, the region back.
    Drag(frame, TabCentre(f.layout, "window.table"), ImVec2(600, top + inner - 90));
    EXPECT_EQ(f.layout.model().regionOf("window.table"), DockDown);
    frame();
    const DockPlacement* table = f.layout.placement("window.table");
    ASSERT_NE(table, nullptr);
    EXPECT_FLOAT_EQ(table->y, top + inner - 184);
    EXPECT_FLOAT_EQ(table->width, 768);

    // Hierarchy dragged while another window takes the drop: let go, it stays a free window.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = TabCentre(f.layout, "window.stage");
    frame();
    io.MouseDown[0] = true;
    frame();
    for (int i = 1; i <= 8; ++i) {
        io.MousePos = ImVec2(100.0f + 60.0f * float(i), 300.0f);
        f.layout.dropElsewhere();
        frame();
    }
    f.layout.dropElsewhere();
    io.MouseDown[0] = false;
    frame();
    frame();
    EXPECT_TRUE(f.layout.model().isFloating("window.stage"));
}

// Requests from the window migrator: a floating panel takes the asked size and place, a docked
// one asked for the focus becomes the shown tab, a panel without a place goes to the node asked
// for, and one floated on request stays where it was put.
TEST(DockLayout, RequestsPlaceFloatingPanelsAndFocusDockedOnes) {
    DockFixture f(ImVec2(1280, 800));
    DockPanel extra;
    extra.key = "window.test.extra";
    extra.title = "Extra";
    extra.shown = false;
    f.layout.addPanel(extra);
    f.frame();
    f.frame();
    DockLayout::PanelRequest place;
    place.size = place.position = true;
    place.x = 50;
    place.y = 60;
    place.width = 300;
    place.height = 200;
    f.layout.requestPlacement("window.viewer.street", place);
    DockLayout::PanelRequest focus;
    focus.focus = true;
    f.layout.requestPlacement("window.table", focus);
    const unsigned right = f.layout.slot(DockRight, 0, 0);
    f.layout.dockInto("window.test.extra", right);
    f.layout.dockInto("window.stage", right); // placed already: stays
    f.layout.findPanel("window.test.extra")->shown = true;
    f.frame();
    f.frame();
    const DockPlacement* street = f.layout.placement("window.viewer.street");
    EXPECT_FLOAT_EQ(street->x, 50);
    EXPECT_FLOAT_EQ(street->y, 60);
    EXPECT_FLOAT_EQ(street->width, 300);
    EXPECT_FLOAT_EQ(street->height, 200);
    EXPECT_TRUE(f.layout.placement("window.table")->selected);
    EXPECT_FALSE(f.layout.placement("window.stage")->selected);
    EXPECT_EQ(f.layout.placement("window.stage")->x, 0.0f);
    EXPECT_EQ(f.layout.placement("window.test.extra")->slot, right);
    EXPECT_TRUE(f.layout.placement("window.test.extra")->selected);

    WindowFixture w;
    w.frame();
    w.layout.floatAt("test.b", 100, 80, 200, 150);
    for (int i = 0; i < 3; ++i) w.frame();
    const DockPlacement* b = w.layout.placement("test.b");
    EXPECT_EQ(b->slot, 0u);
    EXPECT_FLOAT_EQ(b->x, 100);
    EXPECT_FLOAT_EQ(b->width, 200);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
