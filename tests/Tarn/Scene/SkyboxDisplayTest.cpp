// A screen's scene with a coloured skybox, drawn by Filament's OpenGL backend under an X server
// (Xvfb with Mesa in the test runs), read back pixel by pixel.

#include "DisplayTestSupport.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/View.h>

#include <backend/PixelBufferDescriptor.h>

#include <gtest/gtest.h>

// Last: the X11 headers under SDL_syswm.h define macros (None, Bool) that others use as names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// Only SDL's window information is used here: drop the X11 macros that break the Filament and
// GoogleTest headers of a source compiled after this one in the same batch.
#undef Always
#undef Bool
#undef None
#undef Status
#undef Success

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSkyboxViewSize = 32;


// Updates and draws the screen until one read-back has completed; returns the centre pixel.
std::array<int, 3> drawSkyboxAndRead(Tarn::Context& context, Tarn::Screen& screen,
                                     filament::Renderer& renderer, filament::SwapChain& swapChain) {
    std::vector<std::uint8_t> pixels(kSkyboxViewSize * kSkyboxViewSize * 4, 0);
    std::atomic<bool> read = false;
    bool requested = false;
    for (int frame = 0; frame < 50 && !read; ++frame) {
        screen.update();
        if (renderer.beginFrame(&swapChain)) {
            renderer.render(screen.getView());
            if (frame >= 2 && !requested) {
                requested = true;
                TarnTest::ReadPixels(renderer, kSkyboxViewSize, kSkyboxViewSize, pixels, read);
            }
            renderer.endFrame();
        }
        context.flushAndWait();
    }
    EXPECT_TRUE(read);
    const std::uint8_t* p =
            &pixels[(std::size_t(kSkyboxViewSize / 2) * kSkyboxViewSize + kSkyboxViewSize / 2) * 4];
    return {p[0], p[1], p[2]};
}

void ExpectColor(const std::array<int, 3>& actual, const std::array<int, 3>& expected) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 2) << "channel " << c;
}

} // namespace

TEST(SkyboxDisplay, DrawsTheSkyColourInLinearLight) {
    Tarn::Testing::SdlTestWindow window{"tessary-skybox-test", kSkyboxViewSize};
    ASSERT_NE(window.native, nullptr) << "needs an X server: " << SDL_GetError();
    Tarn::Context context(window.native, Tarn::Context::BACKEND_OPENGL);
    filament::Engine& engine = *context.getEngine();
    filament::SwapChain* swapChain = context.createSwapChain(window.native);
    ASSERT_NE(swapChain, nullptr);

    auto* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, kSkyboxViewSize, kSkyboxViewSize);
    // Without post-processing the colour pass writes linear values straight to the window.
    screen->getView()->setPostProcessingEnabled(false);
    auto* skybox = new Tarn::Skybox(context);
    skybox->setColor(0.5f, 0.25f, 0.75f, 1.0f);
    screen->getScene()->setSkybox(skybox);

    filament::Renderer* renderer = engine.createRenderer();
    // sRGB (0.5, 0.25, 0.75) is linear (0.214, 0.051, 0.522).
    ExpectColor(drawSkyboxAndRead(context, *screen, *renderer, *swapChain), {55, 13, 133});

    // A new colour reaches the skybox already built.
    skybox->setColor(1.0f, 0.0f, 0.04f, 1.0f);
    ExpectColor(drawSkyboxAndRead(context, *screen, *renderer, *swapChain), {255, 0, 1});

    screen->getScene()->setSkybox(nullptr);
    engine.destroy(renderer);
    context.destroySwapChain();
}
