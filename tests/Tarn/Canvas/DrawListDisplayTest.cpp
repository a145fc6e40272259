// Canvas lines and point sprites drawn by Filament's OpenGL backend under an X server (Xvfb
// with Mesa in the test runs), read back and checked region by region.

#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Canvas/Figure.h"
#include "Tarn/Canvas/Grid.h"
#include "Tarn/Canvas/KeptDrawing.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/View.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

using namespace filament::math;
using Tarn::DrawListStyle;

namespace {

constexpr int kCanvasSize = 64;

std::array<int, 3> At(const std::vector<std::uint8_t>& pixels, int x, int y) {
    return Tarn::Testing::PixelAt(pixels, kCanvasSize, x, y);
}

using Tarn::Testing::ExpectColor;


// Draws the frames with the callback on the screen's canvas (reset before every frame) and reads
// them back.
std::vector<std::uint8_t> DrawCanvas(Tarn::Testing::DisplayContext& display,
                                     Tarn::DrawList::DrawCallback callback) {
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    Tarn::DrawList* canvas = display.screen->getScene()->getCanvas();
    canvas->setDrawCallback(std::move(callback));
    std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            *display.context, *display.screen, *display.renderer, *display.swapChain, kCanvasSize,
            [canvas] { canvas->reset(); });
    canvas->setDrawCallback(nullptr);
    return pixels;
}

} // namespace

TEST(DrawListDisplay, LinesOfSeveralWidthsDashesAndPointShapes) {
    Tarn::Testing::DisplayContext display("tessary-canvas-test", kCanvasSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    const std::vector<std::uint8_t> pixels =
            DrawCanvas(display, [](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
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
    Tarn::Testing::DisplayContext display("tessary-canvas-text-test", kCanvasSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    const std::vector<std::uint8_t> pixels =
            DrawCanvas(display, [](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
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
    Tarn::Testing::DisplayContext display("tessary-canvas-icon-test", kCanvasSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    const std::vector<std::uint8_t> pixels =
            DrawCanvas(display, [](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
                list->setTextSpaceDomain(3);
                list->pushStyleFloat(DrawListStyle::textSize, 32.0f);
                list->pushStyleColor(DrawListStyle::textColor, 0xff00ffffu); // yellow
                list->drawText(Tarn::kIconConfirm, 3, double3(32, 32, 0));   // the check mark
                list->popStyle(2);
            });
    int ink = 0;
    for (int y = 12; y < 52; ++y) {
        for (int x = 12; x < 52; ++x) {
            const auto c = At(pixels, x, y);
            if (c[0] > 128 && c[1] > 128 && c[2] < 64) ++ink;
        }
    }
    // The mark's two strokes at 32 pixels: about 90 pixels of ink in the text colour.
    EXPECT_GT(ink, 50);
    ExpectColor(At(pixels, 2, 2), {0, 0, 0}, "background");
}

TEST(DrawListDisplay, CanvasWithDepthClearingDrawsOverASceneObjectAndDepthTestsItself) {
    Tarn::Testing::DisplayContext display("tessary-canvas-depth-test", kCanvasSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    // An opaque red figure 2 units in front of the camera fills the view.
    Tarn::Figure* wall = display.context->createFigure(float3(0, 0, -2), float3(3, 0, 0),
                                                       float3(0, 3, 0), 0xff0000ffu);
    wall->setParent(display.screen->getScene()->getRoot());
    display.screen->getScene()->getCanvas()->setDepthCulling(true);
    const std::vector<std::uint8_t> pixels =
            DrawCanvas(display, [](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
                list->setSpaceDomain(1);
                list->pushStyleInt(DrawListStyle::drawFlags, 4);
                // Green over the left half at 3 units, then blue over everything at 6 units: both lie
                // behind the wall, and the later blue stays behind the green.
                list->pushStyleColor(DrawListStyle::fillColor, 0xff00ff00u);
                list->drawQuad(double3(-1.5, 0, -3), double3(1.5, 0, 0), double3(0, 3, 0));
                list->pushStyleColor(DrawListStyle::fillColor, 0xffff0000u);
                list->drawQuad(double3(0, 0, -6), double3(6, 0, 0), double3(0, 6, 0));
                list->popStyle(3);
            });
    ExpectColor(At(pixels, 12, 32), {0, 255, 0}, "green canvas quad over the wall");
    ExpectColor(At(pixels, 52, 32), {0, 0, 255}, "blue canvas quad over the wall");
    ExpectColor(At(pixels, 28, 10), {0, 255, 0}, "the nearer green stays over the later blue");
    display.context->destroy(wall);
}

TEST(DrawListDisplay, GroundGridShowsItsDecadesAndFadesWithDistance) {
    Tarn::Testing::DisplayContext display("tessary-grid-test", kCanvasSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Grid* grid = Tarn::Grid::create(*display.context);
    grid->lineColor = float4(1.0f);
    grid->useAxisColor = false;
    grid->dirty |= Tarn::Grid::DIRTY_LINE_COLOR | Tarn::Grid::DIRTY_USE_AXIS_COLOR;
    grid->setParent(display.screen->getScene()->getRoot());
    // The camera looks 30 degrees down from a height: the plane lies `height` x 2 ahead along
    // the view, and the horizon is near the top of the view.
    Tarn::Camera* camera = display.screen->getCamera();
    auto render = [&](double height) {
        camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
        camera->setModelMatrix(mat4::translation(double3(0, height, 0)) *
                               mat4::rotation(-M_PI / 6, double3(1, 0, 0)));
        return Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer,
                                             *display.swapChain, kCanvasSize);
    };
    auto count = [](const std::vector<std::uint8_t>& pixels, int y0, int y1, auto&& test) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < kCanvasSize; ++x) n += test(At(pixels, x, y)[0]) ? 1 : 0;
        }
        return n;
    };
    auto bright = [](int v) { return v > 128; };
    const std::vector<std::uint8_t> low = render(5.5); // 11 ahead: cells of 1, major lines every 10
    const std::vector<std::uint8_t> high = render(55.0); // a decade higher: cells of 10 and 100

    // Near the camera the low view shows a pattern of lines (with gaps between them) ...
    const int lines = count(low, 0, 24, bright);
    EXPECT_GT(lines, 150);
    EXPECT_GT(count(low, 0, 24, [](int v) { return v < 40; }), 150);
    // ... which a decade higher looks the same, the cells having grown tenfold ...
    int differ = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < kCanvasSize; ++x)
            differ += std::abs(At(low, x, y)[0] - At(high, x, y)[0]) > 60 ? 1 : 0;
    }
    EXPECT_LT(differ, 200) << "the same pattern a decade higher"; // of 1536 pixels, edges differ
    // Towards the horizon (beyond one and a half plane distances along the view) the grid has
    // faded, and above the horizon there is no ground.
    EXPECT_EQ(count(low, 40, kCanvasSize, [](int v) { return v > 25; }), 0) << "faded far away";
    display.context->destroy(grid);
}

namespace {

// The lines of a plan chunk on the ground around `centre`, drawn relative to `origin`: a wide red
// ring (its joins at the corners), a thin blue path with an edge of a tenth of a millimetre in it,
// a dashed green line and a long yellow diagonal across the view; with `oneStyle` all of them
// in the dashed line's style, as the outlines of one layer are alike.
void DrawChunkLines(Tarn::DrawList& list, const double3& centre, const double3& origin,
                    bool oneStyle) {
    list.setSpaceDomain(0);
    if (oneStyle) {
        list.pushStyleColor(DrawListStyle::lineColor, 0xff00ff00u);
        list.pushStyleFloat(DrawListStyle::lineWidth, 3.0f);
        list.pushStyleFloat(DrawListStyle::lineDashLength, 6.0f);
        list.pushStyleFloat(DrawListStyle::lineGapLength, 4.0f);
    }
    // A style slot pushed only when the lines are of several styles.
    auto color = [&](std::uint32_t c) {
        return oneStyle ? false : list.pushStyleColor(DrawListStyle::lineColor, c);
    };
    auto width = [&](float w) {
        return oneStyle ? false : list.pushStyleFloat(DrawListStyle::lineWidth, w);
    };
    auto local = [&](std::initializer_list<double3> points) {
        std::vector<double3> out;
        for (const double3& p : points) out.push_back(centre + p - origin);
        return out;
    };
    int pushed = oneStyle ? 4 : 0;
    const std::vector<double3> ring = local({{-7, 0, 5}, {-1, 0, 5}, {-1, 0, -2}, {-7, 0, -2}});
    pushed += color(0xff0000ffu) + width(5.0f);
    list.drawPolyline(ring.data(), ring.size(), true);
    const std::vector<double3> path =
            local({{1, 0, 6}, {4, 0, 6}, {4.0001, 0, 6}, {4.0001, 0, 1}, {8, 0, -1}});
    pushed += color(0xffff0000u) + width(1.5f);
    list.drawPolyline(path.data(), path.size(), false);
    const std::vector<double3> dashed = local({{-8, 0, -6}, {8, 0, -6}});
    if (!oneStyle) {
        pushed += color(0xff00ff00u) + width(3.0f);
        list.pushStyleFloat(DrawListStyle::lineDashLength, 6.0f);
        list.pushStyleFloat(DrawListStyle::lineGapLength, 4.0f);
    }
    list.drawPolyline(dashed.data(), dashed.size(), false);
    if (!oneStyle) list.popStyle(2);
    const std::vector<double3> diagonal = local({{-9, 0, 9}, {9, 0, -9}});
    pushed += color(0xff00ffffu) + width(2.0f);
    list.drawPolyline(diagonal.data(), diagonal.size(), false);
    list.popStyle(pushed);
}

} // namespace

// A kept drawing's lines in their packed form show every pixel as the canvas's own form of them
// does: widths, joins, dashes, colours and a tiny edge, at the origin and far from it.
TEST(DrawListDisplay, KeptLinesInThePackedFormShowAsTheCanvasFormDoes) {
    Tarn::Testing::DisplayContext display("tessary-packed-lines-test", kCanvasSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Context& context = *display.context;
    Tarn::Camera* camera = display.screen->getCamera();
    Tarn::DrawList* canvas = display.screen->getScene()->getCanvas();
    std::uint32_t stamp = 1;
    // Blended line edges would build up over the frames of one read-back and the next.
    filament::Renderer::ClearOptions clearing;
    clearing.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    clearing.clear = true;
    display.renderer->setClearOptions(clearing);
    for (const bool oneStyle : {false, true})
        for (const double3 centre : {double3(0.0), double3(512345.25, 3.0, -5123456.5)}) {
            SCOPED_TRACE(centre.x);
            SCOPED_TRACE(oneStyle ? "one style" : "several styles");
            // The editor moves the world origin near the camera; the chunk is drawn relative to a
            // point of its own.
            context.setWorldOrigin(centre);
            const double3 origin = centre + double3(-1.5, 0.0, 2.25);
            camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
            // Straight down from 10 above, north (-z) up: the view is 20 units across.
            mat4 down(1.0);
            down[1] = {0.0, 0.0, -1.0, 0.0};
            down[2] = {0.0, 1.0, 0.0, 0.0};
            down[3] = {centre.x, centre.y + 10.0, centre.z, 1.0};
            camera->setModelMatrix(down);
            std::vector<std::uint8_t> shown[2];
            std::size_t bytes[2] = {};
            for (int packed = 0; packed < 2; ++packed) {
                Tarn::KeptDrawing drawing(context);
                drawing.setPackedLines(packed == 1);
                Tarn::DrawList* list = Tarn::DrawList::create(context);
                DrawChunkLines(*list, centre, origin, oneStyle);
                drawing.build(*list, origin, Tarn::Box{centre - origin, {10.0, 0.0, 10.0}}, 6);
                context.destroy(list);
                bytes[packed] = drawing.bufferBytes();
                const utils::Entity entity = drawing.entity();
                canvas->setKeptContent({&entity, 1}, ++stamp);
                shown[packed] = Tarn::Testing::ReadBackFrames(
                        context, *display.screen, *display.renderer, *display.swapChain,
                        kCanvasSize, [canvas] { canvas->reset(); });
                canvas->setKeptContent({}, ++stamp);
            }
            int largest = 0, differing = 0, lit = 0;
            for (std::size_t i = 0; i < shown[0].size(); ++i) {
                const int d = std::abs(int(shown[0][i]) - int(shown[1][i]));
                largest = std::max(largest, d);
                differing += d > 2 ? 1 : 0;
                lit += shown[0][i] > 100 && i % 4 < 3 ? 1 : 0;
            }
            // 20 bytes a vertex instead of 36, 12 with one style (the indices stay as they were).
            EXPECT_LT(bytes[1], oneStyle ? bytes[0] / 2 : bytes[0] * 2 / 3) << "packed";
            EXPECT_GT(lit, 300) << "the lines show";
            EXPECT_LE(largest, 3) << "the same pixels";
            EXPECT_EQ(differing, 0);
            if (!oneStyle) ExpectColor(At(shown[1], 10, 32), {255, 0, 0}, "the ring's west side");
            ExpectColor(At(shown[1], 19, 27), {0, 0, 0}, "inside the ring");
        }
    context.setWorldOrigin(double3(0.0));
}
