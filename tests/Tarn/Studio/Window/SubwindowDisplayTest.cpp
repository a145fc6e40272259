// A subwindow beside a main window in real SDL windows (OpenGL under Xvfb): made once, hidden by
// its close button without ending the program, shown again, closed by its owner.
#include "Scene/DisplayTestHelpers.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/Window/Subwindow.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Tarn;

const auto* const kSdlVideo = ::testing::AddGlobalTestEnvironment(new TarnTest::SdlVideo);

TEST(Subwindow, CloseButtonHidesItAndTheProgramGoesOn) {
    ASSERT_TRUE(TarnTest::SdlVideo::ready) << "needs an X server: " << SDL_GetError();
    auto context = std::make_unique<Context>(nullptr, Context::BACKEND_OPENGL);
    Application::Get().setContext(context.get());
    WindowManager& manager = *context->getWindowManager();
    WindowOptions mainOptions;
    mainOptions.title = "tessary-subwindow-test-main";
    mainOptions.setX(0).setY(0).setWidth(200).setHeight(150);
    ASSERT_GE(manager.createWindow(&mainOptions), 0);

    Studio::Subwindow subwindow;
    WindowOptions options = Studio::Subwindow::DefaultOptions();
    EXPECT_EQ(options.title, "Studio Subwindow ");
    EXPECT_EQ(options.getWidth(), 1200);
    options.setWidth(160).setHeight(120);
    ASSERT_TRUE(subwindow.create(*context, &options));
    const std::size_t windows = manager.windowCount();
    EXPECT_TRUE(subwindow.create(*context, &options)); // a second call makes nothing
    EXPECT_EQ(manager.windowCount(), windows);
    ASSERT_NE(subwindow.getWindow(), nullptr);
    EXPECT_FALSE(subwindow.isHidden());
    for (int i = 0; i < 3; ++i) Application::Get().frame(0);

    // The close button: a close request of that SDL window.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = subwindow.getWindow()->getSDLWindowID();
    SDL_PushEvent(&close);
    for (int i = 0; i < 3; ++i) Application::Get().frame(0);
    EXPECT_TRUE(subwindow.isHidden());
    EXPECT_FALSE(manager.shouldQuit());
    ASSERT_NE(subwindow.getWindow(), nullptr);

    subwindow.show();
    EXPECT_FALSE(subwindow.isHidden());
    subwindow.requestClose();
    for (int i = 0; i < 3; ++i) Application::Get().frame(0);
    EXPECT_EQ(subwindow.getWindow(), nullptr);
    EXPECT_EQ(manager.windowCount(), windows - 1);
    EXPECT_FALSE(manager.shouldQuit());

    Application::Get().setContext(nullptr);
    context.reset();
}

} // namespace
