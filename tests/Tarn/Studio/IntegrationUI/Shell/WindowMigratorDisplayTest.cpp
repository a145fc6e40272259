// Panels moved between the main window and temporary native windows (real SDL windows, OpenGL
// under Xvfb): out into a window of their own, drawn there, back into the main window, and
// closed with their window.
#include "../../../DisplayTestHelpers.h"

#include "Tarn/Application.h"
#include "Tarn/Context.h"
#include "Tarn/Studio/IntegrationUI/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Shell/WindowMigrator.h"
#include "Tarn/Studio/Subwindow.h"
#include "Tarn/UI/ScreenUI.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/WindowManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace Tarn::Studio::IntegrationUI {
namespace {

const auto* const kSdlVideo = ::testing::AddGlobalTestEnvironment(new TarnTest::SdlVideo);

TEST(WindowMigratorDisplay, APanelMovesOutIntoItsOwnWindowAndBack) {
    ASSERT_TRUE(TarnTest::SdlVideo::ready) << "needs an X server: " << SDL_GetError();
    auto context = std::make_unique<Context>(nullptr, Context::BACKEND_OPENGL);
    Application::Get().setContext(context.get());
    WindowManager& manager = *context->getWindowManager();
    WindowOptions mainOptions;
    mainOptions.title = "tessary-migrator-test-main";
    mainOptions.setX(0).setY(0).setWidth(320).setHeight(240);
    Tarn::Window* mainWindow = manager.findWindow(manager.createWindow(&mainOptions));
    ASSERT_NE(mainWindow, nullptr);
    auto* mainUi = new UI::ScreenUI(*context);
    ASSERT_GE(manager.createWindowNode(mainWindow, mainUi), 0);
    GlobalContext::Instance().uiScreen = mainUi;

    WindowMigrator& migrator = WindowMigrator::Instance();
    migrator.init(context.get());
    migrator.addHost(mainUi);
    mainUi->setFrameCallback([](UI::ScreenUI& ui, void*) { WindowMigrator::Instance().render(&ui); }, nullptr);
    UI::ScreenUI* drawnIn = nullptr;
    int draws = 0;
    WindowMigrator::MigrationData& panel = migrator.add(
            [&](UI::ScreenUI* host, void*) {
                drawnIn = host;
                ++draws;
            },
            "Panel###test.panel", {}, {}, mainUi);
    auto frames = [](int n) {
        for (int i = 0; i < n; ++i) Application::Get().frame(0);
    };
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
    GlobalContext::Instance().uiScreen = nullptr;
    Application::Get().setContext(nullptr);
    context.reset();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
