// The SVG reader in colour: paints, style sheets, <use>, clip paths, masks, gradients and dashes
// of small documents, checked at chosen pixels of a 20 x 20 rendering (one pixel per user unit
// of a 20 x 20 view box).
#include "Tarn/Carto/SvgShape.h"

#include "Tarn/Carto/MapIconPacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Tarn::Carto::SvgShape;

// One sampled pixel: column x and row y from the top left, channels in the order red, green, blue,
// alpha. Where alpha should be 0 the colours are -1, since an uncovered pixel has no colour to
// compare.
struct Expect {
    int x, y;
    int rgba[4]; // -1: any value
};

struct Case {
    const char* what;
    const char* body; // inside <svg viewBox="0 0 20 20">
    std::vector<Expect> pixels;
};

// Largest allowed difference per channel, out of 255. It takes up rounding and sampling: the
// middle pixel of the radial gradient has its centre about 0.71 units from the gradient's centre,
// which works out near 237 where the table says 242.
constexpr int kTolerance = 12;

// Gradient values follow from pixel centres: column 10 of the user-unit gradient lies at 10.5 / 20
// = 0.525, so red is 255 * 0.475 = 121 and blue 134. Over the box that starts at y = 10, row 10
// lies at 0.5 / 10 = 0.05, which gives 13. The 10 x 20 view box fits its 20 x 20 viewport at scale
// 1, centred on x = 5 to 15, so columns 2 and 17 stay empty. Dashes of 4 4 paint 0 to 4 and 8 to
// 12; an offset of 4 starts in the gap.
const Case kCases[] = {
        {"a fill colour",
         R"svg(<rect width="20" height="20" fill="#ff0000"/>)svg",
         {{10, 10, {255, 0, 0, 255}}}},
        {"short hex, rgb() and names",
         R"svg(<rect width="10" height="20" fill="#0f0"/><rect x="10" width="10" height="10" fill="rgb(0, 0, 255)"/>
            <rect x="10" y="10" width="10" height="10" fill="orange"/>)svg",
         {{5, 10, {0, 255, 0, 255}}, {15, 5, {0, 0, 255, 255}}, {15, 15, {255, 165, 0, 255}}}},
        {"currentColor from an ancestor",
         R"svg(<g color="#00ffff"><rect width="20" height="20" fill="currentColor"/></g>)svg",
         {{10, 10, {0, 255, 255, 255}}}},
        {"stroke and fill in their own colours",
         R"svg(<rect x="4" y="4" width="12" height="12" fill="red" stroke="blue" stroke-width="4"/>)svg",
         {{10, 10, {255, 0, 0, 255}}, {4, 10, {0, 0, 255, 255}}, {0, 0, {-1, -1, -1, 0}}}},
        {"fill-opacity and opacity",
         R"svg(<rect width="10" height="20" fill="black" fill-opacity="0.5"/>
            <g opacity="0.25"><rect x="10" width="10" height="20" fill="black"/></g>)svg",
         {{5, 10, {0, 0, 0, 128}}, {15, 10, {0, 0, 0, 64}}}},
        {"style sheet: element, class and id selectors by weight",
         R"svg(<style>rect { fill: red } .a { fill: #00ff00 } #b { fill: blue } .c, .d { fill: yellow }</style>
            <rect width="5" height="20"/><rect class="a" x="5" width="5" height="20"/>
            <rect class="a" id="b" x="10" width="5" height="20"/><rect class="d" x="15" width="5" height="20"/>)svg",
         {{2, 10, {255, 0, 0, 255}},
          {7, 10, {0, 255, 0, 255}},
          {12, 10, {0, 0, 255, 255}},
          {17, 10, {255, 255, 0, 255}}}},
        {"style attribute over the sheet over presentation attributes",
         R"svg(<style>.a { fill: blue }</style>
            <rect class="a" width="10" height="20" fill="red"/>
            <rect class="a" x="10" width="10" height="20" style="fill: lime"/>)svg",
         {{5, 10, {0, 0, 255, 255}}, {15, 10, {0, 255, 0, 255}}}},
        {"<use> of a definition, moved by x and y",
         R"svg(<defs><rect id="r" width="6" height="6" fill="red"/></defs><use href="#r" x="10" y="10"/>
            <use xlink:href="#r" x="2" y="12" fill="blue"/>)svg",
         {{13, 13, {255, 0, 0, 255}}, {3, 3, {-1, -1, -1, 0}}, {4, 14, {255, 0, 0, 255}}}},
        {"<use> of a symbol takes the user's fill",
         R"svg(<defs><symbol id="s"><circle cx="5" cy="5" r="4"/></symbol></defs><use href="#s" fill="blue"/>)svg",
         {{5, 5, {0, 0, 255, 255}}, {15, 15, {-1, -1, -1, 0}}}},
        {"<use> of a symbol with a view box, sized by the <use>",
         R"svg(<defs><symbol id="s" viewBox="0 0 100 100"><rect x="50" width="50" height="100" fill="red"/></symbol></defs>
            <use href="#s" x="4" y="4" width="12" height="12"/>)svg",
         {{13, 10, {255, 0, 0, 255}}, {7, 10, {-1, -1, -1, 0}}, {13, 2, {-1, -1, -1, 0}}}},
        {"a view box fitted into another aspect, centred",
         R"svg(<defs><symbol id="s" viewBox="0 0 10 20"><rect width="10" height="20" fill="blue"/></symbol></defs>
            <use href="#s" width="20" height="20"/>)svg",
         {{10, 10, {0, 0, 255, 255}}, {2, 10, {-1, -1, -1, 0}}, {17, 10, {-1, -1, -1, 0}}}},
        {"a view box stretched and one aligned at its end",
         R"svg(<symbol id="a" viewBox="0 0 10 10" preserveAspectRatio="none"><rect width="10" height="10" fill="red"/></symbol>
            <symbol id="b" viewBox="0 0 10 10" preserveAspectRatio="xMaxYMid"><rect width="10" height="10" fill="blue"/></symbol>
            <use href="#a" width="20" height="10"/><use href="#b" y="10" width="20" height="10"/>)svg",
         {{18, 5, {255, 0, 0, 255}}, {15, 15, {0, 0, 255, 255}}, {5, 15, {-1, -1, -1, 0}}}},
        {"a nested <svg> viewport",
         R"svg(<svg x="10" width="10" height="20" viewBox="0 0 1 2"><rect width="1" height="2" fill="lime"/></svg>)svg",
         {{15, 10, {0, 255, 0, 255}}, {5, 10, {-1, -1, -1, 0}}}},
        {"a clip path",
         R"svg(<defs><clipPath id="c"><rect width="10" height="20"/></clipPath></defs>
            <rect width="20" height="20" fill="red" clip-path="url(#c)"/>)svg",
         {{5, 10, {255, 0, 0, 255}}, {15, 10, {-1, -1, -1, 0}}}},
        {"a clip path on a group",
         R"svg(<clipPath id="c"><circle cx="10" cy="10" r="5"/></clipPath>
            <g clip-path="url(#c)"><rect width="20" height="20" fill="blue"/></g>)svg",
         {{10, 10, {0, 0, 255, 255}}, {1, 1, {-1, -1, -1, 0}}}},
        {"a mask by luminance",
         R"svg(<mask id="m"><rect width="10" height="20" fill="white"/><rect x="10" width="10" height="20" fill="black"/></mask>
            <rect width="20" height="20" fill="red" mask="url(#m)"/>)svg",
         {{5, 10, {255, 0, 0, 255}}, {15, 10, {-1, -1, -1, 0}}}},
        {"a linear gradient in user units",
         R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="20" y2="0">
              <stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
            <rect width="20" height="20" fill="url(#g)"/>)svg",
         {{0, 10, {249, 0, 6, 255}}, {10, 10, {121, 0, 134, 255}}, {19, 10, {6, 0, 249, 255}}}},
        {"a linear gradient over the bounding box, stops by reference and in style",
         R"svg(<linearGradient id="s"><stop offset="0%" style="stop-color:#000000"/><stop offset="100%" style="stop-color:#ffffff"/></linearGradient>
            <linearGradient id="g" href="#s" x2="0" y2="1"/>
            <rect x="0" y="10" width="20" height="10" fill="url(#g)"/>)svg",
         {{10, 10, {13, 13, 13, 255}}, {10, 19, {242, 242, 242, 255}}, {10, 5, {-1, -1, -1, 0}}}},
        {"a radial gradient",
         R"svg(<radialGradient id="g"><stop offset="0" stop-color="white"/><stop offset="1" stop-color="black"/></radialGradient>
            <rect width="20" height="20" fill="url(#g)"/>)svg",
         {{10, 10, {242, 242, 242, 255}}, {0, 0, {0, 0, 0, 255}}, {10, 15, {115, 115, 115, 255}}}},
        {"a dashed stroke",
         R"svg(<line x1="0" y1="10" x2="20" y2="10" stroke="black" stroke-width="4" stroke-dasharray="4 4"/>)svg",
         {{2, 10, {0, 0, 0, 255}},
          {6, 10, {-1, -1, -1, 0}},
          {10, 10, {0, 0, 0, 255}},
          {14, 10, {-1, -1, -1, 0}}}},
        {"a dash offset",
         R"svg(<line x1="0" y1="10" x2="20" y2="10" stroke="black" stroke-width="4" stroke-dasharray="4" stroke-dashoffset="4"/>)svg",
         {{2, 10, {-1, -1, -1, 0}}, {6, 10, {0, 0, 0, 255}}}},
        {"a reference to nothing falls back to its colour",
         R"svg(<rect width="20" height="20" fill="url(#missing) green"/>)svg",
         {{10, 10, {0, 128, 0, 255}}}},
};

TEST(SvgRender, PaintsWhatTheIconSetsUse) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Both namespaces are declared because one case writes xlink:href. Each body gets a
        // document of its own, so ids such as g and c can be reused from case to case.
        const std::string text =
                std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" )svg") +
                R"svg(xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 20 20">)svg" +
                c.body + "</svg>";
        SvgShape shape;
        // An ASSERT leaves the whole test function, so a body that does not parse also ends the
        // cases after it, while a wrong pixel is only recorded and the loop goes on.
        ASSERT_TRUE(shape.parse(text.data(), text.size()));
        const std::vector<std::uint8_t> pixels = shape.render(20, 20, 1.0, 0.0, 0.0);
        // The size must be right before pixels are indexed: the last byte of pixel (19, 19) is
        // number 1599 of 0 to 1599.
        ASSERT_EQ(pixels.size(), 20u * 20u * 4u);
        for (const Expect& e : c.pixels) {
            // Rows follow one another without padding, four bytes a pixel: (15, 10) starts at (10
            // * 20 + 15) * 4 = 860.
            const std::uint8_t* p = &pixels[(std::size_t(e.y) * 20 + e.x) * 4];
            for (int k = 0; k < 4; ++k) {
                if (e.rgba[k] < 0) continue;
                // An alpha expected to be 0 may thus be as high as 12, and one of 64 may lie
                // between 52 and 76.
                EXPECT_LE(std::abs(int(p[k]) - e.rgba[k]), kTolerance)
                        << "pixel (" << e.x << ", " << e.y << ") channel " << k << ": " << int(p[0])
                        << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
            }
        }
    }
}

TEST(SvgRender, TheOutlineStaysWhatAnyLayerCovers) {
    // Distance fields are made from the outline: a coloured, dashed document still has one.
    const char text[] = R"svg(<svg viewBox="0 0 20 20"><style>.a{fill:#123456}</style>
        <rect class="a" width="10" height="10"/><line x1="0" y1="15" x2="20" y2="15" stroke="red" stroke-dasharray="5 5"/></svg>)svg";
    SvgShape shape;
    // sizeof counts the closing zero byte, which is not part of the document.
    ASSERT_TRUE(shape.parse(text, sizeof text - 1));
    // (5, 5) lies in the filled square, and (2, 15) in the first dash, which runs from x = 0 to 5.
    EXPECT_TRUE(shape.inside(5, 5));
    EXPECT_TRUE(shape.inside(2, 15));
    // The gap from x = 5 to 10 counts as outside: dashes are cut into the outline and not only
    // into the picture.
    EXPECT_FALSE(shape.inside(7, 15));
    EXPECT_FALSE(shape.inside(15, 5));
}

} // namespace

namespace {

// The same document is loaded with and without the white tint. The tint turns red, green and blue
// into 255, while alpha is 255 either way.
TEST(SvgRender, RasterIconsKeepTheirColoursUnlessTintedWhite) {
    using Tarn::ARFontGlyphImage;
    using Tarn::Carto::MapIconPacker;
    // Kept outside the loop because icon.data points into this text, in both passes, until
    // loadIcon has run.
    const std::string text =
            R"svg(<svg viewBox="0 0 20 20"><rect width="20" height="20" fill="#3366cc"/></svg>)svg";
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "white tint" : "own colours");
        // Each pass needs a new icon: loadIcon makes data point at pixels in place of the text, so
        // a used one no longer holds a document.
        ARFontGlyphImage icon;
        icon.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
        icon.size = text.size();
        icon.kind = ARFontGlyphImage::SvgText;
        ASSERT_TRUE(MapIconPacker::loadIcon(icon, 20, 4.0, false, white));
        // Read as rows of 20 pixels with four bytes each, pixel (10, 10) starts at byte 840. That
        // is beyond the length of the short text, so the address makes sense only after a load
        // that succeeded, which the ASSERT above ensures.
        const std::uint8_t* centre = icon.data + (10 * 20 + 10) * 4;
        const int expected[4] = {white ? 255 : 0x33, white ? 255 : 0x66, white ? 255 : 0xcc, 255};
        // The fill covers the whole icon, so the middle pixel has no edge blending and a
        // difference of 2 is enough for rounding.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(centre[k], expected[k], 2) << k;
    }
}

} // namespace
