// A distance-field icon of a POI atlas drawn by the canvas under an X server (Xvfb with Mesa in
// the test runs), small and large, read back and checked region by region.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <fstream>
#include <string>
#include <vector>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

using namespace filament::math;
using Tarn::DrawListStyle;

namespace {

constexpr int kAtlasViewSize = 160;
constexpr std::int32_t kCode = 0xE123; // a code the canvas text can name (private use, U+E123)

// Ink (bright pixels) in the box [x0, x1) x [y0, y1), from the bottom left.
int Ink(const std::vector<std::uint8_t>& pixels, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            n += Tarn::Testing::PixelAt(pixels, kAtlasViewSize, x, y)[0] > 128;
    }
    return n;
}

} // namespace

TEST(POIAtlasDisplay, DistanceFieldIconShowsItsShapeSmallAndLarge) {
    // A ring of outer radius 28 and inner radius 14 on a 64 x 64 view box, with a mark in the
    // upper half of its hole that shows whether the icon stands upright.
    const std::string svgPath = testing::TempDir() + "poi_display_ring.svg";
    std::ofstream(svgPath)
            << R"(<svg viewBox="0 0 64 64"><path d="M4 32 A28 28 0 1 0 60 32 A28 28 0 1 0 4 32 Z )"
               R"(M18 32 A14 14 0 1 1 46 32 A14 14 0 1 1 18 32 Z"/>)"
               R"(<rect x="27" y="19" width="10" height="6"/></svg>)";
    Tarn::Testing::DisplayContext display("tessary-poi-icon-test", kAtlasViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Carto::POIAtlas::Builder builder;
    builder.setVectorIconSize(128).setMapIconSize(64);
    builder.addIcon("Ring", kCode, Tarn::Carto::POIStyle::ElementDefaults(), svgPath.c_str());
    std::unique_ptr<Tarn::Carto::POIAtlas> atlas =
            builder.createAtlas(display.context.get(), "display");
    ASSERT_NE(atlas, nullptr);
    Tarn::Font* font = atlas->getVectorTexture();
    ASSERT_NE(font, nullptr);

    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    Tarn::DrawList* canvas = display.screen->getScene()->getCanvas();
    canvas->setDrawCallback([font](Tarn::Context*, Tarn::Screen*, Tarn::DrawList* list) {
        list->setTextSpaceDomain(3);
        list->pushFont(font);
        list->pushStyleColor(DrawListStyle::textColor, 0xffffffffu);
        list->pushStyleInt(DrawListStyle::textAnchor, 4);
        const char text[] = "\xee\x84\xa3"; // the icon's code in UTF-8
        list->pushStyleFloat(DrawListStyle::textSize, 16.0f);
        list->drawText(text, 3, double3(20, 20, 0));
        list->pushStyleFloat(DrawListStyle::textSize, 128.0f);
        list->drawText(text, 3, double3(96, 96, 0));
        list->popStyle(4);
    });
    const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            *display.context, *display.screen, *display.renderer, *display.swapChain,
            kAtlasViewSize, [canvas] { canvas->reset(); });
    canvas->setDrawCallback(nullptr);

    // Large: ink on the ring (left, right, top and bottom of it), none in its hole or far outside.
    EXPECT_GT(Ink(pixels, 44, 52, 92, 100), 40) << "left of the ring";
    EXPECT_GT(Ink(pixels, 140, 148, 92, 100), 40) << "right of the ring";
    EXPECT_GT(Ink(pixels, 92, 100, 44, 52), 40) << "bottom of the ring";
    EXPECT_GT(Ink(pixels, 92, 100, 140, 148), 40) << "top of the ring";
    EXPECT_EQ(Ink(pixels, 88, 104, 88, 104), 0) << "hole";
    // The mark, 7 to 13 units above the centre, 2 pixels a unit, up the screen; none below.
    EXPECT_GT(Ink(pixels, 90, 102, 112, 120), 40) << "the mark at the top of the hole";
    EXPECT_EQ(Ink(pixels, 90, 102, 72, 80), 0) << "nothing at the bottom of the hole";
    EXPECT_EQ(Ink(pixels, 150, 160, 150, 160), 0) << "outside";
    // Small: ink around the ring's 16 pixels, none beyond them.
    EXPECT_GT(Ink(pixels, 12, 28, 12, 28), 20) << "small icon";
    EXPECT_EQ(Ink(pixels, 30, 40, 0, 10), 0) << "beside the small icon";
}
