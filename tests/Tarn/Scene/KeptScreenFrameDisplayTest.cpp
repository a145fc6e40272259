// A screen's kept frame, drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in
// the test runs): the window shows what the screen drew straight to it, in the screen's place
// and the right way up, while nothing changed the View is not drawn again, and a change shows.

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/KeptScreenFrame.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Renderer.h>
#include <filament/View.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

using namespace filament::math;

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
    // Looking straight down from 10 m, north (-z) up: a red band over the northern half.
    mat4 camera(1.0);
    camera[1] = {0.0, 0.0, -1.0, 0.0};
    camera[2] = {0.0, 1.0, 0.0, 0.0};
    camera[3] = {0.0, 10.0, 0.0, 1.0};
    screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen.getCamera()->setModelMatrix(camera);
    Tarn::DrawList* canvas = screen.getScene()->getCanvas();
    canvas->setSpaceDomain(0);
    const double3 band[4] = {{-20, 0, 0}, {20, 0, 0}, {20, 0, -20}, {-20, 0, -20}};
    const std::uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    canvas->pushStyleColor(Tarn::DrawListStyle::fillColor, 0xff0000ffu);
    canvas->drawTriangles(band, 4, quad, 6);
    canvas->popStyle(1);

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
    EXPECT_EQ(kept->takenPictures(), 1u);
    EXPECT_GE(kept->keptFrames(), 1u);
    // A View without post-processing has no quicker drawing than its own.
    EXPECT_EQ(kept->quickPictures(), 0u);

    // A change the stamp sees (the sky's colour) is drawn again, once, and shows.
    sky->setColor(0.9f, 0.9f, 0.1f, 1.0f);
    const std::vector<std::uint8_t> changed = drawWindowAndRead(display);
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
    EXPECT_EQ(kept->takenPictures(), 4u);
    EXPECT_EQ(kept->quickPictures(), 0u);

    screen.setPostProcessor(nullptr);
    screen.getScene()->setSkybox(nullptr);
    display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A change in every frame (the sky's colour, as a drag changes the camera) of a View without
// the post-processing pass, which has no quicker drawing than its own: each frame takes its
// picture, and the frames at rest show it without drawing the View again. What the window shows
// is what the View draws without a kept frame.
TEST(KeptScreenFrameDisplay, ARunOfChangesTakesAPictureInEachFrame) {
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
    EXPECT_EQ(kept->takenPictures() - takenAtRest, std::uint64_t(frame));
    EXPECT_EQ(kept->quickPictures(), 0u);
    const std::uint64_t taken = kept->takenPictures();
    const std::uint64_t shown = kept->keptFrames();

    const std::vector<std::uint8_t> atRest = direct();
    // At rest the picture of the run's last frame is shown.
    EXPECT_EQ(kept->takenPictures(), taken);
    EXPECT_GT(kept->keptFrames(), shown);

    screen.setPostProcessor(nullptr);
    const std::vector<std::uint8_t> without = direct();
    EXPECT_LE(LargestChannelDifference(atRest, without, 16, 8, 40, 48), 3);
    // The frame read during the run showed the sky of a frame of it in the View's place: the same hue as at rest, no brighter than the run's last blue.
    const auto a = Tarn::Testing::PixelAt(during, kWindowSize, 36, 16);
    const auto b = Tarn::Testing::PixelAt(without, kWindowSize, 36, 16);
    EXPECT_NEAR(a[0], b[0], 3);
    EXPECT_NEAR(a[1], b[1], 3);
    EXPECT_LE(a[2], b[2] + 3);
    EXPECT_GT(a[2], a[0]);

    screen.getScene()->setSkybox(nullptr);
    display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// The display's screen over the whole window as the editor draws its views (Filament's
// post-processing pass, four samples, dithered) under a blue sky: straight down from 10 m, a red
// wedge pointing east, its two slanted edges mirrored about the window's middle row (a picture
// alike whichever way up a pass lays its texture).
Tarn::Skybox& DrawAWedgeAsTheEditorsViews(Tarn::Testing::DisplayContext& display) {
    Tarn::Screen& screen = *display.screen;
    Tarn::Skybox& sky = PlaceScreenUnderASky(display);
    screen.setViewport(0, 0, kWindowSize, kWindowSize);
    sky.setColor(0.1f, 0.1f, 0.8f, 1.0f);
    filament::View& view = *screen.getView();
    view.setPostProcessingEnabled(true);
    view.setSampleCount(4);
    view.setAntiAliasing(filament::View::AntiAliasing::NONE);
    view.setDithering(filament::View::Dithering::TEMPORAL);
    mat4 camera(1.0);
    camera[1] = {0.0, 0.0, -1.0, 0.0};
    camera[2] = {0.0, 1.0, 0.0, 0.0};
    camera[3] = {0.0, 10.0, 0.0, 1.0};
    screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen.getCamera()->setModelMatrix(camera);
    Tarn::DrawList* canvas = screen.getScene()->getCanvas();
    canvas->setSpaceDomain(0);
    const double3 wedge[3] = {{-20, 0, 13}, {6, 0, 0}, {-20, 0, -13}};
    const std::uint32_t triangle[3] = {0, 1, 2};
    canvas->pushStyleColor(Tarn::DrawListStyle::fillColor, 0xff0000ffu);
    canvas->drawTriangles(wedge, 3, triangle, 3);
    canvas->popStyle(1);
    return sky;
}

// Pixels of a read-back within a margin of the window's edges, and the same pixels of another
// read-back upside down (a plain post processor lays its texture's rows top first).
template <typename Visit> void ForEachPixel(const std::vector<std::uint8_t>& a,
                                            const std::vector<std::uint8_t>& b, bool upsideDown,
                                            Visit&& visit) {
    for (int y = 2; y < kWindowSize - 2; ++y) {
        for (int x = 2; x < kWindowSize - 2; ++x) {
            visit(x, y, Tarn::Testing::PixelAt(a, kWindowSize, x, y),
                  Tarn::Testing::PixelAt(b, kWindowSize, x, upsideDown ? kWindowSize - 1 - y : y));
        }
    }
}

int LargestDifference(const std::array<int, 3>& p, const std::array<int, 3>& q) {
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

} // namespace

// A view drawn as the editor draws its views: a change shows at once in a quick picture of one
// sample without the post-processing pass, the same colours everywhere but along the edges, and once the view rested its
// picture is taken again with the view's own settings, which is what the view drew before there
// were quick pictures (a plain post processor's picture of it). A run of changes is drawn quickly
// frame by frame, and at rest the view's own picture is taken. The view's
// settings stay its own throughout.
TEST(KeptScreenFrameDisplay, AChangeShowsAQuickPictureAndTheViewsOwnOnceItRested) {
    // Before: the view drawn into a plain post processor's texture with its own settings.
    std::vector<std::uint8_t> before;
    {
        Tarn::Testing::DisplayContext display("tessary-kept-frame-plain-test", kWindowSize);
        ASSERT_TRUE(display.ready) << "needs an X server";
        DrawAWedgeAsTheEditorsViews(display);
        auto* plain = new Tarn::PostProcessor(*display.context, true);
        display.screen->setPostProcessor(plain);
        plain->setScreen(display.screen);
        before = drawWindowAndRead(display);
        display.screen->setPostProcessor(nullptr);
        display.screen->getScene()->setSkybox(nullptr);
        display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    const auto red = Tarn::Testing::PixelAt(before, kWindowSize, 16, 32);
    const auto blue = Tarn::Testing::PixelAt(before, kWindowSize, 56, 8);
    ASSERT_GT(red[0], 150);
    ASSERT_LT(red[2], 100);
    ASSERT_GT(blue[2], 100);
    ASSERT_LT(blue[0], 100);

    Tarn::Testing::DisplayContext display("tessary-kept-frame-quick-test", kWindowSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Screen& screen = *display.screen;
    Tarn::Skybox& sky = DrawAWedgeAsTheEditorsViews(display);
    filament::View& view = *screen.getView();
    auto* kept = new Tarn::KeptScreenFrame(*display.context);
    screen.setPostProcessor(kept);
    kept->setScreen(&screen);
    // Resting far longer than the read-back's frames take: they show the quick picture.
    kept->setRefineAfter(std::chrono::hours(1));
    const std::vector<std::uint8_t> quick = drawWindowAndRead(display);
    EXPECT_TRUE(kept->isQuick());
    EXPECT_EQ(kept->quickPictures(), 1u);
    EXPECT_EQ(kept->takenPictures(), 0u);
    EXPECT_EQ(view.getSampleCount(), 4);
    EXPECT_TRUE(view.isPostProcessingEnabled());

    // Rested: the next frame takes the picture with the view's settings, and it is the one the
    // view drew before.
    kept->setRefineAfter(std::chrono::milliseconds(0));
    const std::vector<std::uint8_t> rest = drawWindowAndRead(display);
    EXPECT_FALSE(kept->isQuick());
    EXPECT_EQ(kept->quickPictures(), 1u);
    EXPECT_EQ(kept->takenPictures(), 1u);
    EXPECT_GE(kept->keptFrames(), 1u);
    int largest = 0;
    ForEachPixel(rest, before, true, [&](int, int, auto p, auto q) {
        largest = std::max(largest, LargestDifference(p, q));
    });
    EXPECT_LE(largest, 3) << "the picture at rest is not the view's own";

    // The quick picture: the rest picture's colours (encoded for the screen, not left unwritten
    // or as linear light) wherever the rest picture is plain red or sky, within the few levels
    // by which the pass's colour grading table differs from the plain encoding, and its edges
    // drawn with one sample.
    int plain = 0;
    int differingPlain = 0;
    int differingEdges = 0;
    ForEachPixel(quick, rest, false, [&](int x, int y, auto p, auto q) {
        bool uniform = true;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int nx = std::clamp(x + dx, 0, kWindowSize - 1);
                const int ny = std::clamp(y + dy, 0, kWindowSize - 1);
                if (LargestDifference(Tarn::Testing::PixelAt(rest, kWindowSize, nx, ny), q) > 3)
                    uniform = false;
            }
        }
        const bool differs = LargestDifference(p, q) > 8;
        if (uniform) {
            ++plain;
            if (differs) ++differingPlain;
        } else if (differs) {
            ++differingEdges;
        }
    });
    EXPECT_GT(plain, 1000);
    EXPECT_EQ(differingPlain, 0);
    EXPECT_GT(differingEdges, 0);

    // A change after the rest shows quickly again: the sky's new colour at once.
    kept->setRefineAfter(std::chrono::hours(1));
    sky.setColor(0.9f, 0.9f, 0.1f, 1.0f);
    const std::vector<std::uint8_t> changed = drawWindowAndRead(display);
    EXPECT_EQ(kept->quickPictures(), 2u);
    EXPECT_EQ(kept->takenPictures(), 1u);
    const auto yellow = Tarn::Testing::PixelAt(changed, kWindowSize, 56, 8);
    EXPECT_GT(yellow[0], 150);
    EXPECT_GT(yellow[1], 150);
    EXPECT_LT(yellow[2], 100);

    // A run of changes (the sky's green growing in every frame, as a drag changes the camera):
    // each frame drawn quickly, the sky's colour right; at rest the view's own picture.
    int frame = 0;
    const auto nextSky = [&] {
        sky.setColor(0.9f, 0.5f + 0.05f * float(frame % 8), 0.1f, 1.0f);
        ++frame;
    };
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
    EXPECT_EQ(kept->quickPictures(), 2u + std::uint64_t(frame));
    EXPECT_EQ(kept->takenPictures(), 1u);
    const auto orange = Tarn::Testing::PixelAt(during, kWindowSize, 56, 8);
    EXPECT_GT(orange[0], 150);
    EXPECT_GT(orange[1], 60);
    EXPECT_LT(orange[2], 100);
    EXPECT_GT(orange[0], orange[1]);
    EXPECT_GT(Tarn::Testing::PixelAt(during, kWindowSize, 16, 32)[0], 150);
    kept->setRefineAfter(std::chrono::milliseconds(0));
    drawWindowAndRead(display);
    EXPECT_EQ(kept->quickPictures(), 2u + std::uint64_t(frame));
    EXPECT_EQ(kept->takenPictures(), 2u);
    EXPECT_FALSE(kept->isQuick());
    EXPECT_EQ(view.getSampleCount(), 4);
    EXPECT_TRUE(view.isPostProcessingEnabled());

    screen.setPostProcessor(nullptr);
    screen.getScene()->setSkybox(nullptr);
    display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}
