// Panels moved between the main window and temporary native windows (real SDL windows, OpenGL
// under Xvfb): out into a window of their own, drawn there, back into the main window, and
// closed with their window.
#include "Scene/DisplayTestHelpers.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Editor/WindowMigrator.h"
#include "Tarn/Studio/Window/Subwindow.h"
#include "Tarn/UI/ScreenUI.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace Tarn::Studio::IntegrationUI {
namespace {

const auto* const kSdlVideo = ::testing::AddGlobalTestEnvironment(new TarnTest::SdlVideo);

/// The main window's frame as the editor draws it: the panels, then the dock layer over the
/// whole window.
void RenderMainHost(UI::ScreenUI& ui, void*) {
    WindowMigrator::Instance().render(&ui);
    const ImGuiIO& io = ImGui::GetIO();
    DockLayout::Get().render(0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y);
}

/// A main window at the top left of the X screen with a UI screen that draws the migrator's
/// panels; the migrator knows it as its main host.
class WindowMigratorDisplay : public ::testing::Test {
protected:
    void open(int width, int height) {
        ASSERT_TRUE(TarnTest::SdlVideo::ready) << "needs an X server: " << SDL_GetError();
        context = std::make_unique<Context>(nullptr, Context::BACKEND_OPENGL);
        Application::Get().setContext(context.get());
        WindowManager& manager = *context->getWindowManager();
        WindowOptions options;
        options.title = "tessary-migrator-test-main";
        options.setX(0).setY(0).setWidth(width).setHeight(height);
        mainWindow = manager.findWindow(manager.createWindow(&options));
        ASSERT_NE(mainWindow, nullptr);
        mainUi = new UI::ScreenUI(*context);
        ASSERT_GE(manager.createWindowNode(mainWindow, mainUi), 0);
        GlobalContext::Instance().uiScreen = mainUi;
        WindowMigrator::Instance().init(context.get());
        WindowMigrator::Instance().addHost(mainUi);
    }
    void TearDown() override {
        if (context == nullptr) return;
        WindowMigrator::Instance().shutdown();
        frames(2);
        GlobalContext::Instance().uiScreen = nullptr;
        Application::Get().setContext(nullptr);
        context.reset();
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            Application::Get().frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::unique_ptr<Context> context;
    Tarn::Window* mainWindow = nullptr;
    UI::ScreenUI* mainUi = nullptr;
};

TEST_F(WindowMigratorDisplay, APanelMovesOutIntoItsOwnWindowAndBack) {
    open(320, 240);
    WindowManager& manager = *context->getWindowManager();
    WindowMigrator& migrator = WindowMigrator::Instance();
    mainUi->setFrameCallback(
            [](UI::ScreenUI& ui, void*) { WindowMigrator::Instance().render(&ui); }, nullptr);
    UI::ScreenUI* drawnIn = nullptr;
    int draws = 0;
    WindowMigrator::MigrationData& panel = migrator.add(
            [&](UI::ScreenUI* host, void*) {
                drawnIn = host;
                ++draws;
            },
            "Panel###test.panel", {}, {}, mainUi);
    frames(3);
    EXPECT_EQ(drawnIn, mainUi);

    // Out: a native window of its own at the given place, which takes further panels.
    const std::size_t windows = manager.windowCount();
    WindowMigrator::TemporaryWindow* own = migrator.moveToNewWindow(panel, 40, 30, 300, 200);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->subwindow, nullptr);
    Tarn::Window* native = own->subwindow->getWindow();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(manager.windowCount(), windows + 1);
    EXPECT_EQ(panel.host, own->screen);
    EXPECT_TRUE(migrator.isHost(own->screen));
    EXPECT_FALSE(native->isBorderless());
    EXPECT_TRUE(native->isResizable());
    draws = 0;
    frames(3);
    EXPECT_GT(draws, 0);
    EXPECT_EQ(drawnIn, own->screen);

    // Back into the main window: the temporary window is hidden and returns to the pool.
    migrator.moveToHost(panel, mainUi);
    EXPECT_EQ(panel.host, mainUi);
    EXPECT_EQ(migrator.activeCount(), 0u);
    EXPECT_TRUE(own->subwindow->isHidden());
    EXPECT_FALSE(migrator.isHost(own->screen));
    frames(2);
    EXPECT_EQ(drawnIn, mainUi);

    // Out again: the same pool element and its native window are used again.
    const int nativeId = own->subwindow->getWindowId();
    WindowMigrator::TemporaryWindow* again = migrator.moveToNewWindow(panel, 60, 40, 280, 180);
    ASSERT_EQ(again, own);
    EXPECT_EQ(again->subwindow->getWindowId(), nativeId);
    EXPECT_FALSE(again->subwindow->isHidden());
    EXPECT_EQ(manager.windowCount(), windows + 1);
    frames(2);

    // Its close button closes the panel; the Window menu's way back opens it in the main window.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = again->subwindow->getWindow()->getSDLWindowID();
    SDL_PushEvent(&close);
    frames(3);
    EXPECT_EQ(panel.host, nullptr);
    EXPECT_FALSE(WindowMigrator::IsShown(panel));
    EXPECT_EQ(migrator.activeCount(), 0u);
    EXPECT_FALSE(manager.shouldQuit());
    migrator.applyTarget(panel);
    EXPECT_EQ(panel.host, mainUi);

    migrator.shutdown();
    frames(2);
    EXPECT_EQ(manager.windowCount(), windows);
    panel.host = nullptr; // the next test registers panels of its own
}

// Windows of their own are written to the layout file with their place, size and panels, and
// opened again from it at the next start; a record naming no open panel opens nothing.
TEST_F(WindowMigratorDisplay, WindowsOfTheirOwnAreKeptAndRestored) {
    open(320, 240);
    WindowMigrator& migrator = WindowMigrator::Instance();
    mainUi->setFrameCallback(
            [](UI::ScreenUI& ui, void*) { WindowMigrator::Instance().render(&ui); }, nullptr);
    WindowMigrator::MigrationData& first =
            migrator.add([](UI::ScreenUI*, void*) {}, "First###test.first", {}, {}, mainUi);
    WindowMigrator::MigrationData& second =
            migrator.add([](UI::ScreenUI*, void*) {}, "Second###test.second", {}, {}, mainUi);
    frames(2);
    WindowMigrator::TemporaryWindow* own = migrator.moveToNewWindow(first, 60, 50, 300, 200);
    ASSERT_NE(own, nullptr);
    migrator.moveToHost(second, own->screen);
    frames(3);
    std::vector<DockWindowRecord> records = migrator.windowRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].x, 60, 2);
    EXPECT_NEAR(records[0].y, 50, 2);
    EXPECT_EQ(records[0].width, 300);
    EXPECT_EQ(records[0].height, 200);
    EXPECT_EQ(records[0].keys, (std::vector<std::string>{"test.first", "test.second"}));

    // As at a new start: both back in the main window, then the records opened again.
    migrator.moveToHost(first, mainUi);
    migrator.moveToHost(second, mainUi);
    frames(2);
    EXPECT_EQ(migrator.activeCount(), 0u);
    records.push_back({10, 10, 200, 100, {"test.gone"}, ""});
    migrator.restoreWindows(records);
    EXPECT_EQ(first.host, nullptr); // not drawn in the main window meanwhile
    frames(3);
    EXPECT_EQ(migrator.activeCount(), 1u);
    WindowMigrator::TemporaryWindow* again = migrator.temporaryOf(first.host);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(second.host, first.host);
    int x = 0, y = 0, w = 0, h = 0;
    again->subwindow->getWindow()->getPosition(x, y);
    again->subwindow->getWindow()->getSize(w, h);
    EXPECT_NEAR(x, 60, 2);
    EXPECT_NEAR(y, 50, 2);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);

    migrator.shutdown();
    frames(2);
    first.host = nullptr; // the next test registers panels of its own
    second.host = nullptr;
}

// At a start the layout file is read before any panel is drawn; the window of its own it names
// opens at its place and size with its panel once the frames run, as in the editor (the dock
// layer drawn after the panels).
TEST_F(WindowMigratorDisplay, AWindowOfItsOwnInTheLayoutFileOpensAtTheNextStart) {
    open(480, 360);
    DockLayout& dock = DockLayout::Get();
    dock.reset();
    dock.buildInitialLayout();
    mainUi->makeCurrent();
    dock.registerSettingsHandler(ImGui::GetCurrentContext());
    DockPanel message;
    message.key = "window.message";
    message.title = "Message";
    message.target = dock.slot(DockDown, 0, 0);
    dock.addPanel(message);
    WindowMigrator& migrator = WindowMigrator::Instance();
    WindowMigrator::MigrationData& panel =
            migrator.add([](UI::ScreenUI*, void*) {}, "Message###window.message", {}, {}, mainUi);
    ImGui::LoadIniSettingsFromMemory("[TessaryDock][Layout]\n"
                                     "Window=500 120 320 220 window.message\n");
    mainUi->setFrameCallback(RenderMainHost, nullptr);
    frames(6);
    ASSERT_EQ(migrator.activeCount(), 1u);
    WindowMigrator::TemporaryWindow* own = migrator.temporaryOf(panel.host);
    ASSERT_NE(own, nullptr);
    int x = 0, y = 0, w = 0, h = 0;
    own->subwindow->getWindow()->getPosition(x, y);
    own->subwindow->getWindow()->getSize(w, h);
    EXPECT_NEAR(x, 500, 2);
    EXPECT_NEAR(y, 120, 2);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 220);
    EXPECT_EQ(dock.placement("window.message"), nullptr); // not in the main window as well

    migrator.shutdown();
    frames(2);
    panel.host = nullptr; // the next test registers panels of its own
}

// Two panels in one window of their own are tabs of the node that fills it; the window is
// titled after the tab it shows, its record keeps the tabs with the one shown, and opened again
// from the record they are tabs of one node again. "Move to New Window" sends a panel over the
// place it showed into a window of its own. Resized, the window's docked panels fill it and a
// floating one is scaled with it.
TEST_F(WindowMigratorDisplay, TabsOfAWindowOfItsOwnAreKeptAndItsPanelsFollowItsSize) {
    open(480, 360);
    DockLayout& dock = DockLayout::Get();
    dock.reset();
    dock.buildInitialLayout();
    WindowMigrator& migrator = WindowMigrator::Instance();
    // Keys of their own: the panels registered by the tests before stay registered.
    const char* keys[3] = {"test.tabs.message", "test.tabs.asset", "test.tabs.history"};
    const char* titles[3] = {"Message", "Asset", "History"};
    WindowMigrator::MigrationData* panels[3];
    for (int i = 0; i < 3; ++i) {
        DockPanel entry;
        entry.key = keys[i];
        entry.title = titles[i];
        entry.target = dock.slot(i == 2 ? DockRight : DockDown, 0, 0);
        dock.addPanel(entry);
        const unsigned slot = entry.target;
        panels[i] = &migrator.add([](UI::ScreenUI*, void*) { ImGui::TextUnformatted("content"); },
                                  std::string(titles[i]) + "###" + keys[i],
                                  [slot] { return int(slot); }, {}, mainUi);
    }
    WindowMigrator::MigrationData &message = *panels[0], &asset = *panels[1], &history = *panels[2];
    mainUi->setFrameCallback(RenderMainHost, nullptr);
    frames(3);

    WindowMigrator::TemporaryWindow* own = migrator.moveToNewWindow(message, 520, 60, 320, 240);
    ASSERT_NE(own, nullptr);
    frames(2);
    // Asset let go in the middle of Message's window: a tab beside Message, and shown.
    migrator.dockIn(asset, own->screen, 160, 120);
    frames(3);
    const DockPlacement* m = own->dock->placement("test.tabs.message");
    const DockPlacement* a = own->dock->placement("test.tabs.asset");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(m->slot, 0u);
    EXPECT_EQ(a->slot, m->slot);
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(m->selected);
    EXPECT_FLOAT_EQ(a->width, 320.0f);
    EXPECT_EQ(dock.placement("test.tabs.asset"), nullptr);
    EXPECT_EQ(migrator.titleOf(*own), "Asset");
    frames(1);
    EXPECT_EQ(own->subwindow->getWindow()->getTitle(), "Asset");

    std::vector<DockWindowRecord> records = migrator.windowRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].keys, (std::vector<std::string>{"test.tabs.message", "test.tabs.asset"}));
    EXPECT_NE(records[0].tree.find("test.tabs.asset"), std::string::npos);

    // As at a new start: both back in the main window, then the record opened again.
    migrator.moveToHost(message, mainUi);
    migrator.moveToHost(asset, mainUi);
    frames(2);
    ASSERT_EQ(migrator.activeCount(), 0u);
    migrator.restoreWindows(records);
    frames(4);
    ASSERT_EQ(migrator.activeCount(), 1u);
    own = migrator.temporaryOf(message.host);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(asset.host, message.host);
    const DockNode* leaf = own->dock->model().leafOf("test.tabs.message");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->tabs, (std::vector<std::string>{"test.tabs.message", "test.tabs.asset"}));
    EXPECT_TRUE(own->dock->placement("test.tabs.asset")->selected);
    int x = 0, y = 0, w = 0, h = 0;
    own->subwindow->getWindow()->getPosition(x, y);
    EXPECT_NEAR(x, 520, 2);
    EXPECT_NEAR(y, 60, 2);
    EXPECT_EQ(dock.placement("test.tabs.message"), nullptr);

    // History's tab menu, "Move to New Window": a second window over where it showed.
    const DockPlacement shown = *dock.placement("test.tabs.history");
    ASSERT_TRUE(dock.onMoveToNewWindow);
    dock.onMoveToNewWindow("test.tabs.history", {shown.x, shown.y, shown.width, shown.height});
    frames(3);
    ASSERT_EQ(migrator.activeCount(), 2u);
    WindowMigrator::TemporaryWindow* second = migrator.temporaryOf(history.host);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, own);
    EXPECT_EQ(dock.placement("test.tabs.history"), nullptr);
    second->subwindow->getWindow()->getPosition(x, y);
    second->subwindow->getWindow()->getSize(w, h);
    EXPECT_NEAR(x, int(shown.x), 2);
    EXPECT_NEAR(y, int(shown.y), 2);
    EXPECT_EQ(w, std::max(int(shown.width), 240));
    EXPECT_EQ(h, std::max(int(shown.height), 160));
    EXPECT_EQ(second->subwindow->getWindow()->getTitle(), "History");

    // Message floated in its window, then the window made twice as large: Asset still fills it,
    // Message keeps its place and size relative to the window.
    own->dock->floatAt("test.tabs.message", 20, 30, 100, 80);
    frames(3);
    Tarn::Window* native = own->subwindow->getWindow();
    native->setWidth(640).setHeight(480);
    native->applyChanges();
    frames(6);
    const DockPlacement* floated = own->dock->placement("test.tabs.message");
    ASSERT_NE(floated, nullptr);
    EXPECT_EQ(floated->slot, 0u);
    EXPECT_NEAR(floated->x, 40, 1);
    EXPECT_NEAR(floated->y, 60, 1);
    EXPECT_NEAR(floated->width, 200, 1);
    EXPECT_NEAR(floated->height, 160, 1);
    EXPECT_FLOAT_EQ(own->dock->placement("test.tabs.asset")->width, 640.0f);

    migrator.shutdown();
    frames(2);
    for (WindowMigrator::MigrationData* panel : panels) panel->host = nullptr;
}

/// The mouse of the X server, moved and pressed by xdotool; each step is followed by frames.
void Xdo(const std::string& arguments) {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The whole gesture with the real mouse: a tab dragged out of its slot and past the window's
// edge opens a window of its own that follows the mouse and stays where the button is
// released; dragging that window's panel back over the main window docks it where it is let go
// (its own slot when no dock node is there).
TEST_F(WindowMigratorDisplay, ATabDraggedOutOfTheWindowAndBack) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool";
    open(480, 360);
    DockLayout& dock = DockLayout::Get();
    dock.reset();
    dock.buildInitialLayout();
    DockPanel message;
    message.key = "window.message";
    message.title = "Message";
    message.target = dock.slot(DockDown, 0, 0);
    message.content = [] { ImGui::TextUnformatted("messages"); };
    dock.addPanel(message);
    WindowMigrator& migrator = WindowMigrator::Instance();
    const unsigned slot = message.target;
    WindowMigrator::MigrationData& panel =
            migrator.add([](UI::ScreenUI*, void*) { ImGui::TextUnformatted("messages"); },
                         "Message###window.message", [slot] { return int(slot); }, {}, mainUi);
    mainUi->setFrameCallback(RenderMainHost, nullptr);
    // The pointer moved and pressed through xdotool (the X test extension), as a person does:
    // while the button is held the window holds the pointer grab.
    auto step = [&](const std::string& xdo) {
        Xdo(xdo);
        frames(6);
    };
    frames(4);
    ASSERT_NE(dock.placement("window.message"), nullptr);
    ASSERT_EQ(dock.placement("window.message")->slot, slot);

    // Out: press on the tab, leave the slot, then the window.
    WindowMigrator::TemporaryWindow* own = nullptr;
    Tarn::Window* native = nullptr;
    int wx = 0, wy = 0;
    auto dragOut = [&] {
        const DockPlacement* placed = dock.placement("window.message");
        ASSERT_NE(placed, nullptr);
        const int tabX = int(placed->x) + 20, tabY = int(placed->y) + 12;
        step("mousemove " + std::to_string(tabX) + " " + std::to_string(tabY));
        step("mousedown 1");
        step("mousemove " + std::to_string(tabX) + " " + std::to_string(tabY - 60));
        EXPECT_EQ(dock.placement("window.message")->slot, 0u); // torn off, moving in the window
        step("mousemove 700 600");
        step("mousemove 720 620");
        ASSERT_EQ(migrator.activeCount(), 1u);
        own = migrator.temporaryOf(panel.host);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(migrator.state(), WindowMigrator::NativeDrag);
        native = own->subwindow->getWindow();
        ASSERT_NE(native, nullptr);
        native->getPosition(wx, wy);
        EXPECT_NEAR(wx, 720 - 24, 40); // the grab point stays under the mouse
        EXPECT_NEAR(wy, 620 - 10, 40);
        step("mouseup 1");
        frames(4);
        EXPECT_EQ(migrator.state(), WindowMigrator::Idle);
        EXPECT_TRUE(migrator.isHost(own->screen));
        EXPECT_FALSE(native->isBorderless());
        native->getPosition(wx, wy);
    };
    // Back: drag the window's only panel by its title bar over the main window; it stays in its
    // window (showing where it would land) until the button is released there.
    auto dragBack = [&](int x, int y) {
        step("mousemove " + std::to_string(wx + 40) + " " + std::to_string(wy + 8));
        step("mousedown 1");
        step("mousemove " + std::to_string(wx + 60) + " " + std::to_string(wy + 20));
        step("mousemove " + std::to_string(x + 60) + " " + std::to_string(y + 20));
        step("mousemove " + std::to_string(x) + " " + std::to_string(y));
        frames(4);
        EXPECT_EQ(panel.host, own->screen);
        EXPECT_EQ(migrator.state(), WindowMigrator::NativeDrag);
        step("mouseup 1");
        frames(4);
        EXPECT_EQ(panel.host, mainUi);
        EXPECT_EQ(migrator.activeCount(), 0u);
        EXPECT_TRUE(own->subwindow->isHidden());
    };

    // Let go over the scene (no dock node there): back in its own slot.
    dragOut();
    dragBack(240, 180);
    ASSERT_NE(dock.placement("window.message"), nullptr);
    EXPECT_EQ(dock.placement("window.message")->slot, slot);

    // Let go over the empty right region: docked there.
    dragOut();
    dragBack(430, 150);
    const DockPlacement* placed = dock.placement("window.message");
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed->slot, slot);
    EXPECT_NE(placed->slot, 0u);
    EXPECT_FLOAT_EQ(placed->x, 480 * 0.8f);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
