#include "Tarn/Carto/MapIconPacker.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Carto/DistanceField.h"
#include "Tarn/Carto/SvgShape.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include "AtlasPageTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using Tarn::ARFontGlyphImage;
using Tarn::AtlasData;
using Tarn::Carto::DistanceField;
using Tarn::Carto::MapIconPacker;
using Tarn::Carto::SvgShape;

namespace {

// A 64 x 64 view box with a square from 16 to 48 and a round hole of radius 8 in its middle
// (drawn the other way round, so the non-zero rule leaves it open).
const std::string kSquareWithHole =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)"
        R"(<path d="M16 16 h32 v32 H16 z M32 24 a8 8 0 1 0 0 16 A8 8 0 1 0 32 24 Z"/></svg>)";

std::string Wide(int w, int h) {
    return "<svg viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
           "\"><rect x=\"0\" y=\"0\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\"/></svg>";
}

AtlasData OneVariant(float size) {
    AtlasData atlas;
    atlas.variants.resize(1);
    atlas.variants[0].fontSize = size;
    atlas.variants[0].distanceRange = 20.0f;
    atlas.images.resize(1);
    return atlas;
}

using TarnTest::DecodePage;

std::string TempFile(const std::string& name, const std::string& content) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

} // namespace

TEST(SvgShape, PathCommandsFillWithTheNonZeroRule) {
    SvgShape shape;
    ASSERT_TRUE(shape.parse(kSquareWithHole.data(), kSquareWithHole.size()));
    EXPECT_EQ(shape.viewWidth(), 64.0);
    EXPECT_TRUE(shape.inside(20, 20));
    EXPECT_FALSE(shape.inside(32, 32)); // the hole
    EXPECT_TRUE(shape.inside(32, 23));  // just outside the hole, inside the square
    EXPECT_FALSE(shape.inside(8, 8));
    const std::string curves =
            R"(<svg width="10" height="10"><path d="M1 5 C1 1 9 1 9 5 S 1 9 1 5 z"/>)"
            R"(<g><polygon points="20,20 30,20 30,30"/></g></svg>)";
    ASSERT_TRUE(shape.parse(curves.data(), curves.size()));
    EXPECT_EQ(shape.viewHeight(), 10.0);
    EXPECT_TRUE(shape.inside(5, 5));
    EXPECT_TRUE(shape.inside(29, 22));
    for (const char* bad : {"", "<svg", "<html/>", "<svg viewBox=\"0 0 10 10\"/>",
                            "<svg><path d=\"M0 0 L1 1\"/></svg>"}) {
        EXPECT_FALSE(shape.parse(bad, std::strlen(bad))) << bad;
    }
    // An arc whose centre form overflows (its sweep was NaN, and the step count taken from it
    // undefined) ends the path data there, as malformed data does; what came before stays.
    const std::string farArc =
            R"(<svg viewBox="0 0 9 9"><path d="M1 1L8 1L8 8A1 1 0 0 0 1e308 1e308"/>)"
            R"(</svg>)";
    ASSERT_TRUE(shape.parse(farArc.data(), farArc.size()));
    EXPECT_TRUE(shape.inside(6, 3));
    EXPECT_FALSE(shape.inside(2, 7));
    for (const SvgShape::Contour& contour : shape.contours()) {
        for (const SvgShape::Point& p : contour) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << ", " << p.y;
        }
    }
}

TEST(SvgShape, CoverageIsAntiAliased) {
    const std::string half =
            R"(<svg viewBox="0 0 4 4"><rect x="0" y="0" width="2" height="4"/></svg>)";
    SvgShape shape;
    ASSERT_TRUE(shape.parse(half.data(), half.size()));
    const std::vector<std::uint8_t> a =
            shape.coverage(8, 8, 1.75, 0.5, 0.0); // left edge at 0.5, right at 4.0
    EXPECT_EQ(a[0], 128);                         // half the pixel covered
    EXPECT_EQ(a[2], 255);
    EXPECT_EQ(a[4], 0);
    EXPECT_EQ(a[6 * 8 + 2], 255);
    EXPECT_EQ(a[7 * 8 + 2], 0);
}

namespace {

// An SVG fixture and points it must cover (in) and leave open (out), in user units.
struct CoverCase {
    const char* what;
    std::string body; // inside <svg viewBox="0 0 64 64">
    std::vector<SvgShape::Point> in, out;
};

void ExpectCover(const std::vector<CoverCase>& cases) {
    for (const CoverCase& c : cases) {
        const std::string svg = R"~(<svg viewBox="0 0 64 64">)~" + c.body + "</svg>";
        SvgShape shape;
        ASSERT_TRUE(shape.parse(svg.data(), svg.size())) << c.what;
        for (const SvgShape::Point& p : c.in)
            EXPECT_TRUE(shape.inside(p.x, p.y)) << c.what << " at " << p.x << ", " << p.y;
        for (const SvgShape::Point& p : c.out)
            EXPECT_FALSE(shape.inside(p.x, p.y)) << c.what << " at " << p.x << ", " << p.y;
    }
}

} // namespace

TEST(SvgShape, TransformsOfShapesAndNestedGroups) {
    ExpectCover({
            {"translate",
             R"~(<g transform="translate(10 20)"><rect width="4" height="4"/></g>)~",
             {{12, 22}},
             {{2, 2}}},
            {"scale",
             R"~(<rect transform="scale(2, 3)" width="4" height="4"/>)~",
             {{7, 11}},
             {{9, 2}, {2, 13}}},
            {"uniform scale",
             R"~(<rect transform="scale(2)" width="4" height="4"/>)~",
             {{7, 7}},
             {{9, 2}}},
            {"rotate",
             R"~(<rect transform="rotate(90)" width="10" height="2"/>)~",
             {{-1, 5}},
             {{5, 1}}},
            {"rotate about a centre",
             R"~(<rect transform="rotate(45 20 20)" x="15" y="15" width="10" height="10"/>)~",
             {{20, 26.5}, {26.5, 20}},
             {{24.5, 24.5}, {15.5, 15.5}}},
            {"skewX",
             R"~(<rect transform="skewX(45)" width="10" height="10"/>)~",
             {{15, 8}},
             {{2, 8}}},
            {"skewY",
             R"~(<rect transform="skewY(45)" width="10" height="10"/>)~",
             {{8, 15}},
             {{8, 2}}},
            {"matrix",
             R"~(<path transform="matrix(1 0 0 1 5 5)" d="M0 0 h4 v4 h-4 z"/>)~",
             {{7, 7}},
             {{2, 2}}},
            // The list applies right to left to the points; groups wrap their children's transforms.
            {"list",
             R"~(<rect transform="translate(10 0) scale(2)" width="2" height="2"/>)~",
             {{13, 3}},
             {{3, 3}}},
            {"nested",
             R"~(<g transform="translate(10 0)"><g transform="scale(2)"><circle cx="1" cy="1" r="1"/></g></g>)~",
             {{12, 2}},
             {{2, 2}, {15, 2}}},
            {"rounded rect",
             R"~(<rect x="10" y="10" width="20" height="10" rx="4"/>)~",
             {{11, 15}, {20, 10.5}, {12, 12}},
             {{10.3, 10.3}, {29.7, 19.7}}},
            {"broken list is none",
             R"~(<rect transform="translate(10," width="4" height="4"/>)~",
             {{2, 2}},
             {{12, 2}}},
    });
}

TEST(SvgShape, StrokesJoinsCapsRulesAndInheritedStyles) {
    ExpectCover({
            {"butt line",
             R"~(<line x1="10" y1="10" x2="30" y2="10" stroke="black" stroke-width="4"/>)~",
             {{20, 11.5}, {11, 8.5}},
             {{20, 12.5}, {9, 10}, {31, 10}}},
            {"square caps",
             R"~(<line x1="10" y1="10" x2="30" y2="10" stroke="#000" stroke-width="4" stroke-linecap="square"/>)~",
             {{9, 10}, {31.5, 11.5}},
             {{7.5, 10}}},
            {"round caps",
             R"~(<line x1="10" y1="10" x2="30" y2="10" stroke="#000" stroke-width="4" stroke-linecap="round"/>)~",
             {{8.5, 10}},
             {{8.5, 11.9}}},
            {"miter join",
             R"~(<polyline points="10,10 30,10 30,30" fill="none" stroke="#000" stroke-width="4"/>)~",
             {{31.8, 8.2}, {30, 20}},
             {{20, 20}, {33, 7}}},
            {"bevel join",
             R"~(<polyline points="10,10 30,10 30,30" fill="none" stroke="#000" stroke-width="4" stroke-linejoin="bevel"/>)~",
             {{30.5, 9.5}},
             {{31.8, 8.2}}},
            {"miter over its limit",
             R"~(<polyline points="10,10 30,10 10,12" fill="none" stroke="#000" stroke-width="2"/>)~",
             {{30, 10}},
             {{33, 10}}},
            {"filled polyline",
             R"~(<polyline points="10,10 30,10 30,30"/>)~",
             {{25, 15}},
             {{15, 25}}},
            {"style attribute",
             R"~(<circle cx="20" cy="20" r="10" style="fill: none; stroke:black;stroke-width:2"/>)~",
             {{30.5, 20}, {20, 10.5}},
             {{20, 20}, {31.5, 20}}},
            // Strokes widen with the group's scale; fill "none" is inherited.
            {"inherited",
             R"~(<g fill="none" stroke="black" stroke-width="2" transform="scale(2)"><rect x="5" y="5" width="10" height="10"/></g>)~",
             {{11.5, 20}, {20, 29}},
             {{12.5, 20}, {20, 20}}},
            {"even-odd",
             R"~(<path fill-rule="evenodd" d="M0 0 h20 v20 h-20 z M5 5 h10 v10 h-10 z"/>)~",
             {{2, 2}},
             {{10, 10}}},
            {"non-zero",
             R"~(<path d="M0 0 h20 v20 h-20 z M5 5 h10 v10 h-10 z"/>)~",
             {{2, 2}, {10, 10}},
             {}},
            // Each element is painted on its own: opposite windings of two elements do not cancel.
            {"elements add up",
             R"~(<path d="M0 0 h20 v20 h-20 z"/><path d="M5 5 v10 h10 v-10 z"/>)~",
             {{10, 10}},
             {{25, 25}}},
            {"hidden and defined",
             R"~(<rect width="4" height="4" display="none"/><defs><rect x="10" width="4" height="4"/></defs>)~"
             R"~(<rect x="20" width="4" height="4"/>)~",
             {{22, 2}},
             {{2, 2}, {12, 2}}},
    });
    // Styles on the root element reach every shape.
    const std::string root =
            R"~(<svg viewBox="0 0 64 64" fill="none" stroke="black" stroke-width="4"><circle cx="32" cy="32" r="20"/></svg>)~";
    SvgShape shape;
    ASSERT_TRUE(shape.parse(root.data(), root.size()));
    EXPECT_TRUE(shape.inside(52, 32));
    EXPECT_FALSE(shape.inside(32, 32));
}

// A reference chain that uses the group before it eight times, seven deep, is two million
// rectangles: refused as a whole instead of drawn for minutes. A short chain draws every copy,
// and dashes far finer than a pixel stroke the line as if solid.
TEST(SvgShape, RepetitionIsBoundedAndFineDashesAreSolid) {
    const auto chain = [](int levels) {
        std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><defs>)"
                           R"(<rect id="l0" width="1" height="1"/>)";
        for (int level = 1; level <= levels; ++level) {
            text += "<g id=\"l" + std::to_string(level) + "\">";
            for (int copy = 0; copy < 8; ++copy)
                text += "<use href=\"#l" + std::to_string(level - 1) + "\" x=\"" +
                        std::to_string(copy) + "\"/>";
            text += "</g>";
        }
        return text + "</defs><use href=\"#l" + std::to_string(levels) + "\"/></svg>";
    };
    SvgShape shape;
    const std::string deep = chain(7);
    EXPECT_FALSE(shape.parse(deep.data(), deep.size()));
    const std::string shallow = chain(1);
    ASSERT_TRUE(shape.parse(shallow.data(), shallow.size()));
    EXPECT_TRUE(shape.inside(0.5, 0.5));
    EXPECT_TRUE(shape.inside(7.5, 0.5));
    EXPECT_FALSE(shape.inside(8.5, 0.5));

    const std::string solid =
            R"(<svg viewBox="0 0 64 64"><line x1="4" y1="32" x2="60" y2="32" stroke="black" stroke-width="4"/></svg>)";
    const std::string dashed =
            R"(<svg viewBox="0 0 64 64"><line x1="4" y1="32" x2="60" y2="32" stroke="black" stroke-width="4" stroke-dasharray="1e-7"/></svg>)";
    SvgShape line;
    ASSERT_TRUE(line.parse(solid.data(), solid.size()));
    const auto expected = line.coverage(32, 32, 0.5, 0.0, 0.0);
    ASSERT_TRUE(line.parse(dashed.data(), dashed.size()));
    EXPECT_EQ(line.coverage(32, 32, 0.5, 0.0, 0.0), expected);
}

TEST(DistanceField, OverlappingStrokePiecesLeaveNoSeams) {
    // A thick stroke is made of overlapping pieces: deep inside it, across the seams of the
    // pieces at the joint, the field must read as deep inside, not as an outline.
    const std::string svg =
            R"~(<svg viewBox="0 0 64 64"><polyline points="8,32 32,32 32,8" fill="none" stroke="black")~"
            R"~( stroke-width="16" stroke-linejoin="round"/><circle cx="32" cy="32" r="6"/></svg>)~";
    SvgShape shape;
    ASSERT_TRUE(shape.parse(svg.data(), svg.size()));
    const std::vector<std::uint8_t> f = DistanceField::Generate(shape, 64, 64, 1.0, 1.0, 8.0);
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{31, 31}, std::pair{26, 32},
                               std::pair{32, 26}, std::pair{20, 32}}) {
        const std::uint8_t* p = &f[(std::size_t(y) * 64 + x) * 4];
        EXPECT_GT(DistanceField::Median(p[0], p[1], p[2]), 250) << x << ", " << y;
        EXPECT_GT(p[3], 250) << x << ", " << y;
    }
}

TEST(DistanceField, InsideAboveOutsideBelowEdgeAtTheMiddle) {
    SvgShape shape;
    ASSERT_TRUE(shape.parse(kSquareWithHole.data(), kSquareWithHole.size()));
    // 64 x 64 pixels, one pixel a unit, range 8: rows from the top, like the view box.
    const std::vector<std::uint8_t> f = DistanceField::Generate(shape, 64, 64, 1.0, 1.0, 8.0);
    ASSERT_EQ(f.size(), 64u * 64u * 4u);
    // The median of red, green and blue, as the multi-channel shaders read it.
    const auto value = [&](int x, int y) {
        const std::uint8_t* p = &f[(std::size_t(y) * 64 + x) * 4];
        return std::max(std::min(p[0], p[1]), std::min(std::max(p[0], p[1]), p[2]));
    };
    EXPECT_GT(value(19, 19), 128 + 64); // 3.5 units inside
    EXPECT_EQ(value(19, 19), 128 + 3.5 / 8 * 256);
    EXPECT_LT(value(4, 4), 40);          // far outside
    EXPECT_LT(value(32, 32), 128 - 64);  // the hole's centre
    EXPECT_NEAR(value(16, 40), 128, 16); // on the left edge (half a pixel off)
    EXPECT_NEAR(value(40, 47), 128, 16); // on the bottom edge
    EXPECT_LT(value(40, 49), 128);
    EXPECT_GT(value(40, 46), 128);
    EXPECT_EQ(f[(std::size_t(20) * 64 + 20) * 4 + 3], value(20, 20)); // alpha: the true distance
}

namespace {

// A field of width x height RGBA bytes sampled between texel centres, as a texture is.
struct Sampled {
    const std::vector<std::uint8_t>& f;
    int width, height;
    // Channel c at (x, y) in pixels (texel centres at + 0.5), on the scale where 0 is the edge.
    float at(double x, double y, int c) const {
        const double u = std::clamp(x - 0.5, 0.0, width - 1.0),
                     v = std::clamp(y - 0.5, 0.0, height - 1.0);
        const int x0 = std::min(int(u), width - 2), y0 = std::min(int(v), height - 2);
        const double fx = u - x0, fy = v - y0;
        const auto t = [&](int i, int j) {
            return f[(std::size_t(j) * width + i) * 4 + c] + 0.5 - 128.0;
        };
        return float((t(x0, y0) * (1 - fx) + t(x0 + 1, y0) * fx) * (1 - fy) +
                     (t(x0, y0 + 1) * (1 - fx) + t(x0 + 1, y0 + 1) * fx) * fy);
    }
    float median(double x, double y) const {
        return DistanceField::Median(at(x, y, 0), at(x, y, 1), at(x, y, 2));
    }
};

} // namespace

TEST(DistanceField, MedianKeepsCornersSharpWhereTheTrueDistanceRoundsThem) {
    // A square from 16 to 48 on a 64-unit view box, drawn 16 pixels wide: its top-left corner
    // sits at pixel (4, 4).
    const std::string square =
            R"(<svg viewBox="0 0 64 64"><rect x="16" y="16" width="32" height="32"/></svg>)";
    SvgShape shape;
    ASSERT_TRUE(shape.parse(square.data(), square.size()));
    const std::vector<std::uint8_t> f = DistanceField::Generate(shape, 16, 16, 0.25, 0.25, 4.0);
    const Sampled field{f, 16, 16};
    // Walking the diagonal from outside into the corner, the first point drawn as inside.
    const auto firstInside = [&](auto value) {
        for (double s = -1.0; s <= 1.0; s += 0.01) {
            if (value(4.0 + s) >= 0.0f) return s;
        }
        return 2.0;
    };
    const double sharp = firstInside([&](double p) { return field.median(p, p); });
    const double rounded = firstInside([&](double p) { return field.at(p, p, 3); });
    EXPECT_NEAR(sharp, 0.0, 0.06) << "the median meets the corner";
    EXPECT_GT(rounded, 0.15) << "the single channel cuts the corner off";
    // Along the edges, away from the corner, both agree on where the outline is.
    EXPECT_NEAR(field.median(8.0, 3.9), -0.1f * 64, 2.0f);
    EXPECT_NEAR(field.at(8.0, 3.9, 3), -0.1f * 64, 2.0f);
}

TEST(DistanceField, MagnifiedMedianMatchesTheFillAwayFromTheOutline) {
    // Curves, a hole, a star with sharp spikes and a thin bar: the median, sampled four times
    // finer than the texels, must put every point more than a pixel from the outline on the
    // side the fill rule does, with no stray dots or streaks.
    const std::string icons[] = {
            kSquareWithHole,
            R"(<svg viewBox="0 0 64 64"><path d="M32 2 L39 24 L62 24 L44 38 L51 60 L32 46 L13 60 L20 38 L2 24 L25 24 Z"/>)"
            R"(<rect x="4" y="58" width="56" height="3"/></svg>)",
            R"(<svg viewBox="0 0 64 64"><path d="M8 32 C8 0 56 0 56 32 L32 60 Z M24 30 L40 30 L32 16 Z"/></svg>)",
    };
    for (const std::string& svg : icons) {
        SvgShape shape;
        ASSERT_TRUE(shape.parse(svg.data(), svg.size()));
        const int n = 32;
        const double scale = n / 64.0, range = 4.0;
        const std::vector<std::uint8_t> f =
                DistanceField::Generate(shape, n, n, scale, scale, range);
        const Sampled field{f, n, n};
        int wrong = 0;
        for (double y = 0.125; y < n; y += 0.25) {
            for (double x = 0.125; x < n; x += 0.25) {
                const float trueDistance = field.at(x, y, 3) / 256.0f * float(range);
                if (std::fabs(trueDistance) < 1.0f) continue;
                wrong += (field.median(x, y) > 0.0f) != shape.inside(x / scale, y / scale);
            }
        }
        EXPECT_EQ(wrong, 0) << svg;
    }
}

// Icons whose picture is more than what their layers cover: a symbol placed and sized by <use>
// (as icon sprite sheets do), a clip path, a luminance mask, and white shapes on a dark one and
// alone. Both renderings the packer makes of an SVG file, the distance field (its median) and
// the white raster (its alpha), show the picture's ink at points given in the units of the
// 64 x 64 view box: at 64 pixels one unit is one texel of the field, and 1.1 pixels of the
// raster, whose outer 5 % is cut off.
TEST(MapIconPacker, BothRenderingsShowTheInkOfThePicture) {
    struct Probe {
        double x, y;
        bool ink;
    };
    struct Case {
        const char* file; // under tests/data/carto/ink
        std::vector<Probe> probes;
    };
    const Case cases[] = {
            {"symbol_sprite.svg",
             {{32, 40, true}, {32, 20, true}, {32, 6, false}, {10, 54, false}, {4, 4, false}}},
            {"clip_path.svg",
             {{32, 32, true}, {32, 46, true}, {4, 4, false}, {60, 32, false}, {32, 6, false}}},
            {"mask.svg", {{16, 32, true}, {28, 12, true}, {48, 32, false}, {40, 48, false}}},
            {"white_on_dark.svg",
             {{32, 32, false},
              {32, 20, false},
              {14, 32, true},
              {50, 32, true},
              {60, 60, true},
              {3, 3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(TESSARY_TEST_DATA_DIR) + "/carto/ink/" + c.file;
        ARFontGlyphImage field, raster;
        field.path = raster.path = path;
        ASSERT_TRUE(MapIconPacker::loadIcon(field, 64, 8.0, true));
        ASSERT_TRUE(MapIconPacker::loadIcon(raster, 64, 8.0, false));
        ASSERT_EQ(field.width, 64);
        ASSERT_EQ(raster.width, 64);
        const std::vector<std::uint8_t> bytes(field.data, field.data + field.size);
        const Sampled sampled{bytes, 64, 64};
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
            EXPECT_EQ(sampled.median(p.x, p.y) > 0.0f, p.ink) << "distance field";
            EXPECT_EQ(sampled.at(p.x, p.y, 3) > 0.0f, p.ink) << "true distance";
            // The raster draws the picture 1.1 times its cell with the outer 5 % cut off.
            const int px = int(1.1 * p.x - 3.2), py = int(1.1 * p.y - 3.2);
            ASSERT_TRUE(px >= 0 && px < 64 && py >= 0 && py < 64) << "a probe outside the raster";
            EXPECT_EQ(raster.data[(std::size_t(py) * 64 + px) * 4 + 3] >= 128, p.ink) << "raster";
        }
    }
}

TEST(MapIconPacker, SizesIconsByWidthInMemoryAndByHeightFromFiles) {
    const std::string svg = Wide(200, 100);
    ARFontGlyphImage text;
    text.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(svg.data()));
    text.size = svg.size();
    text.kind = ARFontGlyphImage::SvgText;
    ASSERT_TRUE(MapIconPacker::loadIcon(text, 64, 20.0, true));
    EXPECT_EQ(text.width, 64);
    EXPECT_EQ(text.height, 32);
    EXPECT_EQ(text.kind, ARFontGlyphImage::Pixels);
    EXPECT_TRUE(text.owned);

    ARFontGlyphImage file;
    file.path = TempFile("wide.SVG", svg);
    ASSERT_TRUE(MapIconPacker::loadIcon(file, 64, 20.0, false));
    EXPECT_EQ(file.width, 128);
    EXPECT_EQ(file.height, 64);
    // Raster icons are white, their coverage in alpha, the outer 5 % cut off.
    EXPECT_EQ(file.data[(32 * 128 + 64) * 4 + 0], 255);
    EXPECT_EQ(file.data[(32 * 128 + 64) * 4 + 3], 255);

    // A grey PNG is expanded to four channels.
    const std::uint8_t grey[6] = {0, 50, 100, 150, 200, 250};
    const std::string png = testing::TempDir() + "grey.png";
    ASSERT_TRUE(stbi_write_png(png.c_str(), 3, 2, 1, grey, 3));
    ARFontGlyphImage image;
    image.path = png;
    ASSERT_TRUE(MapIconPacker::loadIcon(image, 64, 20.0, true));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.size, 24u);
    EXPECT_EQ(image.data[4 * 4], 200);
    EXPECT_EQ(image.data[4 * 4 + 3], 255);

    ARFontGlyphImage missing;
    missing.path = testing::TempDir() + "none.png";
    EXPECT_FALSE(MapIconPacker::loadIcon(missing, 64, 20.0, true));
    EXPECT_EQ(missing.data, nullptr);
    ARFontGlyphImage empty;
    EXPECT_FALSE(MapIconPacker::loadIcon(empty, 64, 20.0, true));
}

TEST(MapIconPacker, PicksTheFirstPageThatTakesEveryIcon) {
    const std::string svg = Wide(64, 64);
    const struct {
        int icons;
        int page;
    } cases[] = {{0, 256}, {3, 256}, {4, 256}, {5, 512}};
    for (const auto& c : cases) {
        AtlasData atlas = OneVariant(128.0f);
        MapIconPacker packer;
        packer.setAtlas(&atlas);
        packer.setDistanceField(true);
        for (int i = 0; i < c.icons; ++i)
            packer.addIconData(-450500 + i, svg.data(), svg.size(), false,
                               ARFontGlyphImage::SvgText);
        ASSERT_TRUE(packer.packPages()) << c.icons;
        EXPECT_EQ(atlas.images[0].width, std::uint32_t(c.page)) << c.icons;
        EXPECT_EQ(atlas.images[0].height, std::uint32_t(c.page));
        EXPECT_EQ(atlas.images[0].channels, 4u);
        ASSERT_EQ(atlas.variants[0].glyphs.size(), std::size_t(c.icons));
        for (const AtlasData::Glyph& g : atlas.variants[0].glyphs) {
            EXPECT_EQ(g.imageBounds[1] - g.imageBounds[3],
                      128.0f); // bottom below top, from the top-left
            EXPECT_EQ(g.planeBounds[2], 1.0f);
            EXPECT_EQ(g.advance[0], 1.0f);
        }
        for (const AtlasData::Glyph& g : atlas.variants[0].glyphs) {
            const auto code = static_cast<std::int32_t>(g.codepoint);
            EXPECT_TRUE(code >= -450500 && code < -450500 + c.icons) << code;
        }
    }
    // Too many icons for the largest page: false, the image untouched.
    AtlasData atlas = OneVariant(4096.0f);
    atlas.images[0].data = {7};
    MapIconPacker packer;
    packer.setAtlas(&atlas);
    for (int i = 0; i < 5; ++i) {
        ARFontGlyphImage icon;
        icon.code = i;
        icon.width = icon.height = 4096;
        icon.channels = 4;
        icon.size = 4096u * 4096u * 4u;
        icon.data = static_cast<std::uint8_t*>(std::calloc(icon.size, 1));
        icon.owned = true;
        icon.kind = ARFontGlyphImage::Pixels;
        packer.addIcon(std::move(icon));
    }
    EXPECT_FALSE(packer.packPages());
    EXPECT_EQ(atlas.images[0].data, std::vector<std::uint8_t>{7});
    MapIconPacker none;
    EXPECT_FALSE(none.packPages());
    none.setAtlas(&atlas);
    none.setImageIndex(1);
    EXPECT_FALSE(none.packPages());
}

TEST(MapIconPacker, PremultipliesCallsBackAndWritesCellsWhereTheBoundsSay) {
    AtlasData atlas = OneVariant(64.0f);
    MapIconPacker packer;
    packer.setAtlas(&atlas);
    packer.setPremultiply(true);
    int calls = 0;
    packer.setIconCallback([&](ARFontGlyphImage& icon) {
        ++calls;
        EXPECT_EQ(icon.channels, 4);
        icon.data[0] = 200; // the callback may paint the icon
    });
    ARFontGlyphImage icon;
    icon.code = 9;
    icon.width = 2;
    icon.height = 3;
    icon.channels = 4;
    icon.size = 24;
    icon.data = static_cast<std::uint8_t*>(std::malloc(24));
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t px[4] = {0, 100, 50, 128};
        std::memcpy(icon.data + i * 4, px, 4);
    }
    icon.data[20] = 10; // the last row marks the icon's bottom
    icon.owned = true;
    icon.kind = ARFontGlyphImage::Pixels;
    packer.addIcon(std::move(icon));
    ASSERT_TRUE(packer.packPages());
    EXPECT_EQ(calls, 1);
    const AtlasData::Glyph& g = atlas.variants[0].glyphs.at(0);
    const int x = int(g.imageBounds[0]), y = int(g.imageBounds[3]);
    const auto page = DecodePage(atlas.images[0]);
    ASSERT_EQ(page.width, 256);
    const std::uint8_t* first = page.at(x, y);
    EXPECT_EQ(first[0], 100); // (200, 100, 50, 128) premultiplied
    EXPECT_EQ(first[1], 50);
    EXPECT_EQ(first[2], 25);
    EXPECT_EQ(first[3], 128);
    EXPECT_EQ(page.at(x + 1, y + 2)[0],
              5); // the icon's last row at the bounds' bottom: 10 x 128 / 255
    EXPECT_EQ(int(g.imageBounds[1]), y + 3);
}
