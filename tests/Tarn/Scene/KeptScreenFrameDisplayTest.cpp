// A screen's kept frame, drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in
// the test runs): the window shows what the screen drew straight to it, in the screen's place
// and the right way up, while nothing changed the View is not drawn again, and a change shows.

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/FrameCostMeter.h"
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
#include <functional>
#include <thread>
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

// The yellow sky the tests change to, as drawn.
void ExpectYellow(const std::array<int, 3>& pixel) {
    EXPECT_GT(pixel[0], 150);
    EXPECT_GT(pixel[1], 150);
    EXPECT_LT(pixel[2], 100);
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
    ASSERT_NO_FATAL_FAILURE(
            Tarn::Testing::AssertRedAndBlue(Tarn::Testing::PixelAt(direct, kWindowSize, 36, 48),
                                            Tarn::Testing::PixelAt(direct, kWindowSize, 36, 16)));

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
    ExpectYellow(Tarn::Testing::PixelAt(changed, kWindowSize, 36, 16));
    // So does a new place in the window, and a new picture is taken when asked for.
    screen.setViewport(8, 8, 40, 48);
    const std::vector<std::uint8_t> moved = drawWindowAndRead(display);
    EXPECT_EQ(kept->takenPictures(), 3u);
    EXPECT_GT(Tarn::Testing::PixelAt(moved, kWindowSize, 10, 16)[0], 150);
    kept->invalidate();
    drawWindowAndRead(display);
    EXPECT_EQ(kept->drawnFrames(), 0u);
    EXPECT_EQ(kept->takenPictures(), 4u);

    Tarn::Testing::ReleaseScreen(display);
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

namespace {

using Cost = Tarn::FrameCostMeter::Duration;
// A machine that draws the editor's view well within a frame, and one that takes a lag for it.
constexpr Cost kQuickMachine{5'000};
constexpr Cost kSlowMachine{120'000};

// Six frames of the display's screen, each changed by beforeFrame first, then the frames of a
// read-back, changed alike: the read-back of one in a run of changes.
std::vector<std::uint8_t> DrawARunAndRead(Tarn::Testing::DisplayContext& display,
                                          const std::function<void()>& beforeFrame) {
    Tarn::Screen& screen = *display.screen;
    for (int i = 0; i < 6; ++i) {
        beforeFrame();
        screen.update();
        if (display.renderer->beginFrame(display.swapChain)) {
            screen.render();
            display.renderer->endFrame();
        }
        display.context->flushAndWait();
    }
    return Tarn::Testing::ReadBackFrames(*display.context, screen, *display.renderer,
                                         *display.swapChain, kWindowSize, beforeFrame,
                                         [&] { screen.render(); });
}

// The display's screen over the whole window as the editor draws its views (Filament's
// post-processing pass, four samples) under a blue sky: straight down from 10 m, a red
// wedge pointing east.
Tarn::Skybox& DrawAWedgeAsTheEditorsViews(Tarn::Testing::DisplayContext& display) {
    Tarn::Screen& screen = *display.screen;
    Tarn::Skybox& sky = PlaceScreenUnderASky(display);
    screen.setViewport(0, 0, kWindowSize, kWindowSize);
    sky.setColor(0.1f, 0.1f, 0.8f, 1.0f);
    filament::View& view = *screen.getView();
    view.setPostProcessingEnabled(true);
    view.setSampleCount(4);
    view.setAntiAliasing(filament::View::AntiAliasing::NONE);
    view.setDithering(filament::View::Dithering::NONE);
    Tarn::DrawList* canvas = Tarn::Testing::LookDownFromTenMetres(screen);
    const filament::math::double3 wedge[3] = {{-20, 0, 13}, {6, 0, 0}, {-20, 0, -13}};
    const std::uint32_t triangle[3] = {0, 1, 2};
    canvas->pushStyleColor(Tarn::DrawListStyle::fillColor, 0xff0000ffu);
    canvas->drawTriangles(wedge, 3, triangle, 3);
    canvas->popStyle(1);
    return sky;
}

// The wedge drawn through a plain post processor with the view's own settings: what the window
// showed before there were quick pictures.
std::vector<std::uint8_t> DrawTheWedgeThroughAPlainPass() {
    Tarn::Testing::DisplayContext display("tessary-kept-frame-plain-test", kWindowSize);
    if (!display.ready) return {};
    DrawAWedgeAsTheEditorsViews(display);
    auto* plain = new Tarn::PostProcessor(*display.context, true);
    display.screen->setPostProcessor(plain);
    plain->setScreen(display.screen);
    std::vector<std::uint8_t> pixels = drawWindowAndRead(display);
    Tarn::Testing::ReleaseScreen(display);
    return pixels;
}

int LargestDifference(const std::array<int, 3>& p, const std::array<int, 3>& q) {
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

// The largest difference of two read-backs within a margin of the window's edges.
int LargestDifferenceWithin(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    return LargestChannelDifference(a, b, 2, 2, kWindowSize - 4, kWindowSize - 4);
}

} // namespace

// A machine that draws the view within the frame budget: every change is drawn with the view's
// own settings, no quick picture is made, and the window shows what the view drew before.
TEST(KeptScreenFrameDisplay, WithinTheBudgetAChangeIsDrawnWithTheViewsOwnSettingsOnly) {
    const std::vector<std::uint8_t> before = DrawTheWedgeThroughAPlainPass();
    ASSERT_FALSE(before.empty()) << "needs an X server";
    Tarn::Testing::DisplayContext display("tessary-kept-frame-budget-test", kWindowSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Skybox& sky = DrawAWedgeAsTheEditorsViews(display);
    auto* kept = new Tarn::KeptScreenFrame(*display.context);
    display.screen->setPostProcessor(kept);
    kept->setScreen(display.screen);
    ASSERT_NE(kept->frameCostMeter(), nullptr);
    kept->frameCostMeter()->setFixedCost(kQuickMachine);
    kept->setRefineAfter(std::chrono::hours(1));

    const std::vector<std::uint8_t> first = drawWindowAndRead(display);
    EXPECT_EQ(LargestDifferenceWithin(first, before), 0);
    EXPECT_EQ(kept->takenPictures(), 1u);
    sky.setColor(0.9f, 0.9f, 0.1f, 1.0f);
    drawWindowAndRead(display);
    sky.setColor(0.1f, 0.1f, 0.8f, 1.0f);
    const std::vector<std::uint8_t> back = drawWindowAndRead(display);
    EXPECT_EQ(kept->takenPictures(), 3u);
    EXPECT_EQ(kept->quickPictures(), 0u);
    EXPECT_FALSE(kept->isQuick());
    EXPECT_EQ(LargestDifferenceWithin(back, before), 0);

    Tarn::Testing::ReleaseScreen(display);
}

// A machine that draws the view slower than the budget: a change shows at once in a quick
// picture of one sample without the post-processing pass, the same colours everywhere but along
// the edges, and once the view rested its picture is taken again with the view's own settings,
// pixel for pixel what the view drew before. A run of changes is drawn quickly frame by frame,
// and at rest the view's own picture is taken. Once the machine draws the view within the
// budget again, a change is drawn with the view's own settings. The view's settings stay its
// own throughout.
TEST(KeptScreenFrameDisplay, OverTheBudgetAChangeShowsAQuickPictureAndTheViewsOwnAtRest) {
    const std::vector<std::uint8_t> before = DrawTheWedgeThroughAPlainPass();
    ASSERT_FALSE(before.empty()) << "needs an X server";
    ASSERT_NO_FATAL_FAILURE(
            Tarn::Testing::AssertRedAndBlue(Tarn::Testing::PixelAt(before, kWindowSize, 16, 32),
                                            Tarn::Testing::PixelAt(before, kWindowSize, 56, 8)));

    Tarn::Testing::DisplayContext display("tessary-kept-frame-quick-test", kWindowSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Screen& screen = *display.screen;
    Tarn::Skybox& sky = DrawAWedgeAsTheEditorsViews(display);
    filament::View& view = *screen.getView();
    auto* kept = new Tarn::KeptScreenFrame(*display.context);
    screen.setPostProcessor(kept);
    kept->setScreen(&screen);
    kept->frameCostMeter()->setFixedCost(kSlowMachine);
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
    EXPECT_EQ(LargestDifferenceWithin(rest, before), 0) << "the picture at rest is not the view's";

    // The quick picture: the rest picture's colours (encoded for the screen, not left unwritten
    // or as linear light) wherever the rest picture is plain red or sky, within the few levels
    // by which the pass's colour grading table differs from the plain encoding, and its edges
    // drawn with one sample.
    int plain = 0;
    int differingPlain = 0;
    int differingEdges = 0;
    for (int y = 2; y < kWindowSize - 2; ++y) {
        for (int x = 2; x < kWindowSize - 2; ++x) {
            const auto p = Tarn::Testing::PixelAt(quick, kWindowSize, x, y);
            const auto q = Tarn::Testing::PixelAt(rest, kWindowSize, x, y);
            bool uniform = true;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    if (LargestDifference(Tarn::Testing::PixelAt(rest, kWindowSize, x + dx, y + dy),
                                          q) > 3)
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
        }
    }
    EXPECT_GT(plain, 1000);
    EXPECT_EQ(differingPlain, 0);
    EXPECT_GT(differingEdges, 0);

    // A change after the rest shows quickly again: the sky's new colour at once.
    kept->setRefineAfter(std::chrono::hours(1));
    sky.setColor(0.9f, 0.9f, 0.1f, 1.0f);
    const std::vector<std::uint8_t> changed = drawWindowAndRead(display);
    EXPECT_EQ(kept->quickPictures(), 2u);
    EXPECT_EQ(kept->takenPictures(), 1u);
    ExpectYellow(Tarn::Testing::PixelAt(changed, kWindowSize, 56, 8));

    // A run of changes (the sky's green growing in every frame, as a drag changes the camera):
    // each frame drawn quickly, the sky's colour right; at rest the view's own picture.
    int frame = 0;
    const auto nextSky = [&] {
        sky.setColor(0.9f, 0.5f + 0.05f * float(frame % 8), 0.1f, 1.0f);
        ++frame;
    };
    const std::vector<std::uint8_t> during = DrawARunAndRead(display, nextSky);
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

    // The machine draws the view within the budget now: a change is drawn with its settings.
    kept->frameCostMeter()->setFixedCost(kQuickMachine);
    kept->setRefineAfter(std::chrono::hours(1));
    sky.setColor(0.1f, 0.1f, 0.8f, 1.0f);
    const std::vector<std::uint8_t> within = drawWindowAndRead(display);
    EXPECT_EQ(kept->quickPictures(), 2u + std::uint64_t(frame));
    EXPECT_EQ(kept->takenPictures(), 3u);
    EXPECT_FALSE(kept->isQuick());
    EXPECT_EQ(LargestDifferenceWithin(within, before), 0);
    EXPECT_EQ(view.getSampleCount(), 4);
    EXPECT_TRUE(view.isPostProcessingEnabled());

    Tarn::Testing::ReleaseScreen(display);
}

// The meter measures the view's drawings on this machine: after a few changed frames it has
// measures (none counts before the second), and a cost above nothing and below the seconds a
// frame could take.
TEST(KeptScreenFrameDisplay, MeasuresWhatTheViewsDrawingCosts) {
    Tarn::Testing::DisplayContext display("tessary-kept-frame-meter-test", kWindowSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Skybox& sky = DrawAWedgeAsTheEditorsViews(display);
    auto* kept = new Tarn::KeptScreenFrame(*display.context);
    display.screen->setPostProcessor(kept);
    kept->setScreen(display.screen);
    Tarn::FrameCostMeter& meter = *kept->frameCostMeter();
    EXPECT_FALSE(meter.cost());
    // Whether the machine draws it quickly or not, each change is drawn with the view's
    // settings in its frame or the next.
    kept->setRefineAfter(std::chrono::milliseconds(0));
    for (int i = 0; i < 3; ++i) {
        sky.setColor(0.1f, 0.1f, 0.5f + 0.1f * float(i), 1.0f);
        drawWindowAndRead(display);
    }
    // The meter's thread notes the last fences a moment after the renderer passed them.
    for (int i = 0; i < 100 && meter.measureCount() < 3; ++i) {
        meter.collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(meter.measureCount(), 3u);
    const auto cost = meter.cost();
    ASSERT_TRUE(cost);
    EXPECT_GT(cost->count(), 0);
    EXPECT_LT(*cost, std::chrono::seconds(5));
    // A fixed cost stands for the measured one until it is taken back.
    meter.setFixedCost(kSlowMachine);
    EXPECT_EQ(meter.cost(), kSlowMachine);
    meter.setFixedCost(std::nullopt);
    EXPECT_EQ(meter.cost(), cost);

    Tarn::Testing::ReleaseScreen(display);
}
