// Canvas lines and point sprites drawn by Filament's OpenGL backend under an X server (Xvfb
// with Mesa in the test runs), read back and checked region by region.

#include "Tarn/Camera.h"
#include "Tarn/Context.h"
#include "Tarn/DrawList.h"
#include "Tarn/Scene.h"
#include "Tarn/Screen.h"

#include <filament/Engine.h>
#include <filament/View.h>

#include <array>
#include <cstdint>
#include <vector>

// Last: it brings the X11 headers.
#include "DisplayTestSupport.h"

using namespace filament::math;
using Tarn::DrawListStyle;

namespace {

constexpr int kSize = 64;

// The pixel at (x, y) from the bottom left; the read-back holds the top row first.
std::array<int, 3> At(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::uint8_t* p = &pixels[(std::size_t(kSize - 1 - y) * kSize + x) * 4];
    return {p[0], p[1], p[2]};
}

void ExpectColor(const std::array<int, 3>& actual, const std::array<int, 3>& expected, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 40) << what << " channel " << c;
}


// Draws the frames with the callback on the screen's canvas (reset before every frame) and reads
// them back.
std::vector<std::uint8_t> DrawCanvas(Tarn::Testing::DisplayContext& display, Tarn::DrawList::DrawCallback callback) {
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    Tarn::DrawList* canvas = display.screen->getScene()->getCanvas();
    canvas->setDrawCallback(std::move(callback));
    std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(*display.context, *display.screen,
            *display.renderer, *display.swapChain, kSize, [canvas] { canvas->reset(); });
    canvas->setDrawCallback(nullptr);
    return pixels;
}

} // namespace

TEST(DrawListDisplay, LinesOfSeveralWidthsDashesAndPointShapes) {
    Tarn::Testing::DisplayContext display("tessary-canvas-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    const std::vector<std::uint8_t> pixels = DrawCanvas(display,
            [](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
        list->setSpaceDomain(3); // viewport pixels
        const float3 wide[2] = {{0, 8, 0}, {64, 8, 0}};
        list->pushStyleColor(DrawListStyle::lineColor, 0xff0000ffu);
        list->pushStyleFloat(DrawListStyle::lineWidth, 6.0f);
        list->drawPolyline(wide, 2, false);
        const float3 thin[2] = {{0, 20, 0}, {64, 20, 0}};
        list->pushStyleColor(DrawListStyle::lineColor, 0xffff0000u);
        list->pushStyleFloat(DrawListStyle::lineWidth, 1.0f);
        list->drawPolyline(thin, 2, false);
        const float3 dashed[2] = {{0, 30, 0}, {64, 30, 0}};
        list->pushStyleColor(DrawListStyle::lineColor, 0xff00ff00u);
        list->pushStyleFloat(DrawListStyle::lineWidth, 4.0f);
        list->pushStyleFloat(DrawListStyle::lineDashLength, 8.0f);
        list->pushStyleFloat(DrawListStyle::lineGapLength, 8.0f);
        list->drawPolyline(dashed, 2, false);
        list->popStyle(7);

        list->pushStyleColor(DrawListStyle::pointColor, 0xff00ffffu);
        list->pushStyleFloat(DrawListStyle::pointSize, 16.0f);
        list->pushStyleInt(DrawListStyle::pointShape, 1); // circle
        const float3 circle[1] = {{16, 48, 0}};
        list->drawPoints(circle, 1);
        list->pushStyleInt(DrawListStyle::pointShape, 0); // square
        const float3 square[1] = {{48, 48, 0}};
        list->drawPoints(square, 1);
        list->popStyle(4);
        // A world point up and to the right of the view axis lands in the same corner.
        list->setSpaceDomain(1);
        list->pushStyleFloat(DrawListStyle::pointSize, 6.0f);
        const float3 upper[1] = {{0.5f, 0.5f, -1.0f}};
        list->drawPoints(upper, 1);
        list->popStyle(1);
    });
    ExpectColor(At(pixels, 32, 8), {255, 0, 0}, "wide red line");
    ExpectColor(At(pixels, 32, 11), {255, 0, 0}, "wide red line, 3 px off its axis");
    ExpectColor(At(pixels, 32, 20), {0, 0, 255}, "thin blue line");
    ExpectColor(At(pixels, 32, 24), {0, 0, 0}, "between the lines");
    ExpectColor(At(pixels, 16, 48), {255, 255, 0}, "circle centre");
    ExpectColor(At(pixels, 22, 54), {0, 0, 0}, "circle's cut corner");
    ExpectColor(At(pixels, 43, 43), {255, 255, 0}, "square");
    ExpectColor(At(pixels, 54, 54), {255, 255, 0}, "square corner");
    // Drawn later over the square's centre, through the camera.
    ExpectColor(At(pixels, 48, 48), {255, 0, 0}, "red world point in the upper right");
    int green = 0, dark = 0;
    for (int x = 4; x < 60; ++x) {
        const auto c = At(pixels, x, 30);
        if (c[1] > 200) ++green;
        if (c[1] < 40) ++dark;
    }
    EXPECT_GT(green, 12) << "dashes";
    EXPECT_GT(dark, 12) << "gaps";
}

TEST(DrawListDisplay, TextInLatinHangulAndKana) {
    Tarn::Testing::DisplayContext display("tessary-canvas-text-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    const std::vector<std::uint8_t> pixels = DrawCanvas(display, [](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
        list->setTextSpaceDomain(3); // anchors in viewport pixels
        list->pushStyleFloat(DrawListStyle::textSize, 24.0f);
        list->pushStyleColor(DrawListStyle::textColor, 0xffffffffu);
        list->pushStyleInt(DrawListStyle::textAnchor, 4);
        list->drawText("A", 1, double3(12, 32, 0));
        list->drawText("\xea\xb0\x80", 3, double3(32, 32, 0)); // U+AC00
        list->drawText("\xe3\x81\x82", 3, double3(52, 32, 0)); // U+3042
        list->popStyle(3);
    });

    // Ink (bright pixels) of each glyph's column band, and none far from the text.
    auto ink = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += At(pixels, x, y)[0] > 128 ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(ink(2, 22, 18, 46), 25) << "Latin";
    EXPECT_GT(ink(22, 42, 18, 46), 40) << "Hangul";
    EXPECT_GT(ink(42, 62, 18, 46), 40) << "kana";
    EXPECT_EQ(ink(0, 64, 0, 8), 0) << "below the text";
    EXPECT_EQ(ink(0, 64, 56, 64), 0) << "above the text";
    // Upright: the 'A' is wider near its foot than near its apex.
    int top = -1, bottom = -1;
    for (int y = 18; y < 46; ++y) {
        if (ink(2, 22, y, y + 1) > 0) {
            if (bottom < 0) bottom = y;
            top = y;
        }
    }
    ASSERT_GT(top, bottom + 8);
    auto width = [&](int y) {
        int first = -1, last = -1;
        for (int x = 2; x < 22; ++x) {
            if (At(pixels, x, y)[0] > 128) {
                if (first < 0) first = x;
                last = x;
            }
        }
        return first < 0 ? 0 : last - first;
    };
    EXPECT_GT(width(bottom + 1), width(top - 1) + 4);
}

TEST(DrawListDisplay, IconGlyphs) {
    Tarn::Testing::DisplayContext display("tessary-canvas-icon-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    const std::vector<std::uint8_t> pixels = DrawCanvas(display, [](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
        list->setTextSpaceDomain(3);
        list->pushStyleFloat(DrawListStyle::textSize, 32.0f);
        list->pushStyleColor(DrawListStyle::textColor, 0xff00ffffu); // yellow
        list->drawText("\xee\xa2\x8a", 3, double3(32, 32, 0));       // U+E88A, an icon of the editor
        list->popStyle(2);
    });
    int ink = 0;
    for (int y = 12; y < 52; ++y) {
        for (int x = 12; x < 52; ++x) {
            const auto c = At(pixels, x, y);
            if (c[0] > 128 && c[1] > 128 && c[2] < 64) ++ink;
        }
    }
    EXPECT_GT(ink, 100);
    ExpectColor(At(pixels, 2, 2), {0, 0, 0}, "background");
}
