// A screen's kept frame, drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in
// the test runs): the window shows what the screen drew straight to it, in the screen's place
// and the right way up, while nothing changed the View is not drawn again, and a change shows.

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/KeptScreenFrame.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Renderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

namespace {

constexpr int kWindowSize = 64;

std::vector<std::uint8_t> drawWindowAndRead(Tarn::Testing::DisplayContext& display) {
    return Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer,
                                         *display.swapChain, kWindowSize, {},
                                         [&] { display.screen->render(); });
}

// The largest difference of a colour channel between two read-backs within the screen's
// viewport (left, bottom, width, height); outside it the window holds the clear colour only
// where something drew over it.
int LargestChannelDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                             int left, int bottom, int width, int height) {
    int largest = 0;
    for (int y = bottom; y < bottom + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const auto p = Tarn::Testing::PixelAt(a, kWindowSize, x, y);
            const auto q = Tarn::Testing::PixelAt(b, kWindowSize, x, y);
            for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(p[c] - q[c]));
        }
    }
    return largest;
}

// The display's screen in a part of the window (from its bottom left), the rest cleared to
// green, with a sky of its own; the window bound to the context.
Tarn::Skybox& PlaceScreenUnderASky(Tarn::Testing::DisplayContext& display) {
    display.context->bindWindow(display.window.native, display.swapChain, display.renderer, nullptr,
                                nullptr);
    display.screen->setViewport(16, 8, 40, 48);
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0.0f, 1.0f, 0.0f, 1.0f};
    clear.clear = true;
    clear.discard = true;
    display.renderer->setClearOptions(clear);
    auto* sky = new Tarn::Skybox(*display.context);
    display.screen->getScene()->setSkybox(sky);
    return *sky;
}

} // namespace

TEST(KeptScreenFrameDisplay, ShowsTheViewInItsPlaceAndDrawsItAgainOnlyForAChange) {
    Tarn::Testing::DisplayContext display("tessary-kept-frame-test", kWindowSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Screen& screen = *display.screen;
    Tarn::Skybox* sky = &PlaceScreenUnderASky(display);
    sky->setColor(0.1f, 0.1f, 0.8f, 1.0f);
    Tarn::Testing::LookDownOnARedNorthernBand(screen);

    const std::vector<std::uint8_t> direct = drawWindowAndRead(display);
    // What the screen drew: red in its upper half, the sky in its lower.
    const auto red = Tarn::Testing::PixelAt(direct, kWindowSize, 36, 48);
    const auto skyPixel = Tarn::Testing::PixelAt(direct, kWindowSize, 36, 16);
    ASSERT_GT(red[0], 150);
    ASSERT_LT(red[2], 100);
    ASSERT_GT(skyPixel[2], 100);
    ASSERT_LT(skyPixel[0], 100);

    auto* kept = new Tarn::KeptScreenFrame(*display.context);
    screen.setPostProcessor(kept);
    kept->setScreen(&screen);
    const std::vector<std::uint8_t> through = drawWindowAndRead(display);
    EXPECT_LE(LargestChannelDifference(through, direct, 16, 8, 40, 48), 3);
    // Beside it the window's clear colour.
    EXPECT_GT(Tarn::Testing::PixelAt(through, kWindowSize, 4, 32)[1], 200);
    // The first frame took the View's picture and showed it, and the ones after showed the
    // picture alone (the frame read back among them): the View was drawn once.
    EXPECT_EQ(kept->drawnFrames(), 0u);
    EXPECT_EQ(kept->takenPictures(), 1u);
    EXPECT_GE(kept->keptFrames(), 1u);

    // A change the stamp sees (the sky's colour) is drawn again, once, and shows.
    sky->setColor(0.9f, 0.9f, 0.1f, 1.0f);
    const std::vector<std::uint8_t> changed = drawWindowAndRead(display);
    EXPECT_EQ(kept->drawnFrames(), 0u);
    EXPECT_EQ(kept->takenPictures(), 2u);
    const auto yellow = Tarn::Testing::PixelAt(changed, kWindowSize, 36, 16);
    EXPECT_GT(yellow[0], 150);
    EXPECT_GT(yellow[1], 150);
    EXPECT_LT(yellow[2], 100);
    // So does a new place in the window, and a new picture is taken when asked for.
    screen.setViewport(8, 8, 40, 48);
    const std::vector<std::uint8_t> moved = drawWindowAndRead(display);
    EXPECT_EQ(kept->takenPictures(), 3u);
    EXPECT_GT(Tarn::Testing::PixelAt(moved, kWindowSize, 10, 16)[0], 150);
    kept->invalidate();
    drawWindowAndRead(display);
    EXPECT_EQ(kept->drawnFrames(), 0u);
    EXPECT_EQ(kept->takenPictures(), 4u);

    screen.setPostProcessor(nullptr);
    screen.getScene()->setSkybox(nullptr);
    display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A change in every frame (the sky's colour, as a drag changes the camera) takes a picture in
// its first two frames and draws the View straight to the window after them; the first frame
// at rest takes the picture again. What the window shows is what the View draws without a kept
// frame, in every one of these ways.
TEST(KeptScreenFrameDisplay, ARunOfChangesIsDrawnStraightAndTakenAgainAtRest) {
    Tarn::Testing::DisplayContext display("tessary-kept-frame-run-test", kWindowSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Screen& screen = *display.screen;
    Tarn::Skybox* sky = &PlaceScreenUnderASky(display);
    // The sky's blue of the n-th frame of a run.
    int frame = 0;
    const auto nextSky = [&] {
        sky->setColor(0.1f, 0.1f, 0.4f + 0.02f * float(frame % 30), 1.0f);
        ++frame;
    };
    // The window as the View draws it without a kept frame, with the sky the run ends with.
    const auto direct = [&] {
        return Tarn::Testing::ReadBackFrames(*display.context, screen, *display.renderer,
                                             *display.swapChain, kWindowSize, {},
                                             [&] { screen.render(); });
    };

    auto* kept = new Tarn::KeptScreenFrame(*display.context);
    screen.setPostProcessor(kept);
    kept->setScreen(&screen);
    // At rest first (the materials built), then six changed frames before the read-back's.
    direct();
    const std::uint64_t takenAtRest = kept->takenPictures();
    for (int i = 0; i < 6; ++i) {
        nextSky();
        screen.update();
        if (display.renderer->beginFrame(display.swapChain)) {
            screen.render();
            display.renderer->endFrame();
        }
        display.context->flushAndWait();
    }
    const std::vector<std::uint8_t> during = Tarn::Testing::ReadBackFrames(
            *display.context, screen, *display.renderer, *display.swapChain, kWindowSize, nextSky,
            [&] { screen.render(); });
    // The run's first two frames took a picture (more when the machine held a frame up past a
    // rest), the others were drawn straight to the window, the read-back's among them.
    const std::uint64_t takenInRun = kept->takenPictures() - takenAtRest;
    EXPECT_GE(takenInRun, 2u);
    EXPECT_GE(kept->drawnFrames(), 1u);
    EXPECT_EQ(kept->drawnFrames() + takenInRun, std::uint64_t(frame));
    const std::uint64_t straight = kept->drawnFrames();
    const std::uint64_t taken = kept->takenPictures();

    const std::vector<std::uint8_t> atRest = direct();
    // At rest the first frame took the picture and the others showed it.
    EXPECT_EQ(kept->drawnFrames(), straight);
    EXPECT_EQ(kept->takenPictures(), taken + 1);
    EXPECT_GE(kept->keptFrames(), 1u);

    screen.setPostProcessor(nullptr);
    const std::vector<std::uint8_t> without = direct();
    EXPECT_LE(LargestChannelDifference(atRest, without, 16, 8, 40, 48), 3);
    // The frame read during the run, drawn straight to the window, showed the sky of a frame
    // of it in the View's place: the same hue as at rest, no brighter than the run's last blue.
    const auto a = Tarn::Testing::PixelAt(during, kWindowSize, 36, 16);
    const auto b = Tarn::Testing::PixelAt(without, kWindowSize, 36, 16);
    EXPECT_NEAR(a[0], b[0], 3);
    EXPECT_NEAR(a[1], b[1], 3);
    EXPECT_LE(a[2], b[2] + 3);
    EXPECT_GT(a[2], a[0]);

    screen.getScene()->setSkybox(nullptr);
    display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}
