// A screen drawn straight to the window and drawn through the default post processor, by
// Filament's OpenGL backend, read back: with the default settings both show the same picture.

#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/PostProcessor.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Renderer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// Last: the X11 headers under it define macros (None, Bool) that others use as names.
#include "DisplayTestSupport.h"

namespace {

constexpr int kPostViewSize = 32;

// Draws frames through the screen's own render step (the post processor when installed) and
// reads the window back.
std::vector<std::uint8_t> drawAndRead(Tarn::Testing::DisplayContext& display) {
    display.context->bindWindow(display.window.native, display.swapChain, display.renderer, nullptr,
                                nullptr);
    return Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer,
                                         *display.swapChain, kPostViewSize, {},
                                         [&] { display.screen->render(); });
}

} // namespace

TEST(PostProcessorDisplay, DefaultPassShowsTheViewUnchanged) {
    Tarn::Testing::DisplayContext display("tessary-post-processor-test", kPostViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    auto* sky = new Tarn::Skybox(*display.context);
    sky->setColor(0.8f, 0.4f, 0.1f, 1.0f);
    display.screen->getScene()->setSkybox(sky);
    // The window is cleared to green in every frame: a pass that draws nothing shows green.
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0.0f, 1.0f, 0.0f, 1.0f};
    clear.clear = true;
    clear.discard = true;
    display.renderer->setClearOptions(clear);

    const std::vector<std::uint8_t> direct = drawAndRead(display);
    auto* post = new Tarn::PostProcessor(*display.context, true);
    display.screen->setPostProcessor(post);
    post->setScreen(display.screen);
    const std::vector<std::uint8_t> through = drawAndRead(display);

    // The inner region (the quad's edges are sampled with clamping, so compare away from them).
    int compared = 0;
    for (int y = 2; y < kPostViewSize - 2; ++y) {
        for (int x = 2; x < kPostViewSize - 2; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = (std::size_t(y) * kPostViewSize + x) * 4 + c;
                EXPECT_NEAR(int(through[i]), int(direct[i]), 2)
                        << x << "," << y << " channel " << c;
                ++compared;
            }
        }
    }
    EXPECT_GT(int(direct[(16 * kPostViewSize + 16) * 4]), 100); // the sky is there at all
    EXPECT_EQ(compared, (kPostViewSize - 4) * (kPostViewSize - 4) * 3);
    display.screen->setPostProcessor(nullptr);
    display.screen->getScene()->setSkybox(nullptr);
    display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The pass lays its texture back the right way up: what the View draws at the top of the window
// shows at the top (a render target's rows come bottom first, a loaded image's top first).
TEST(PostProcessorDisplay, DefaultPassShowsTheViewTheRightWayUp) {
    Tarn::Testing::DisplayContext display("tessary-post-processor-up-test", kPostViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    auto* sky = new Tarn::Skybox(*display.context);
    sky->setColor(0.1f, 0.1f, 0.8f, 1.0f);
    display.screen->getScene()->setSkybox(sky);
    Tarn::Testing::LookDownOnARedNorthernBand(*display.screen);

    const std::vector<std::uint8_t> direct = drawAndRead(display);
    // Straight to the window: red at the top, the sky at the bottom.
    const auto top = Tarn::Testing::PixelAt(direct, kPostViewSize, 16, 26);
    const auto bottom = Tarn::Testing::PixelAt(direct, kPostViewSize, 16, 6);
    ASSERT_NO_FATAL_FAILURE(Tarn::Testing::AssertRedAndBlue(top, bottom));

    auto* post = new Tarn::PostProcessor(*display.context, true);
    display.screen->setPostProcessor(post);
    post->setScreen(display.screen);
    const std::vector<std::uint8_t> through = drawAndRead(display);
    Tarn::Testing::ExpectColor(Tarn::Testing::PixelAt(through, kPostViewSize, 16, 26), top,
                               "the top");
    Tarn::Testing::ExpectColor(Tarn::Testing::PixelAt(through, kPostViewSize, 16, 6), bottom,
                               "the bottom");
    Tarn::Testing::ReleaseScreen(display);
}
