#include "Core/LogCapture.h"
#include "Tarn/Carto/DistanceField.h"

#include "Tarn/Carto/SvgShape.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using Tarn::Carto::DistanceField;
using Tarn::Carto::SvgShape;

namespace {

// Fields kept as drawn by the first generator of the project (RGBA PNG files in
// distance_field/):
// any faster way of making them must give the same bytes, give or take one per channel.
// TESSARY_WRITE_DISTANCE_FIELDS=1 writes them anew after an intended change of the field.
struct KeptField {
    const char* svg; // under tests/data/carto
    int width;       // pixels; the height follows the view box
    double range;    // pixels
};

const KeptField kKeptFields[] = {
        {"distance_field/square_hole.svg", 128, 20.0}, // a hole, corners
        {"distance_field/square_hole.svg", 64, 8.0},
        {"distance_field/polygon_5.svg", 128, 20.0}, // the benchmark's icons
        {"distance_field/polygon_8.svg", 128, 20.0},
        {"distance_field/overlapping.svg", 128, 20.0},  // overlapping contours and layers
        {"distance_field/strokes.svg", 128, 20.0},      // strokes: joins, caps, dashes
        {"distance_field/evenodd_star.svg", 128, 20.0}, // a self-crossing outline, even-odd
        {"distance_field/evenodd_star.svg", 32, 4.0},
        {"distance_field/tiny.svg", 128, 20.0},    // shapes under a pixel
        {"distance_field/huge.svg", 128, 20.0},    // shapes far past the view box
        {"distance_field/wide.svg", 160, 12.0},    // not square
        {"distance_field/airport.svg", 128, 20.0}, // real icons, curves
        {"distance_field/bicycle.svg", 128, 20.0},
        {"distance_field/zoo.svg", 128, 20.0},
        {"distance_field/restaurant.svg", 48, 6.0},
        {"poi_placeholders/Bank_70100.svg", 128, 20.0}, // the atlas tests' icons
        {"poi_placeholders/Hospital_140100.svg", 128, 20.0},
        {"poi_placeholders/Restaurant_110100.svg", 128, 20.0},
};

std::string KeptPath(const KeptField& k) {
    std::string name = k.svg;
    name = name.substr(name.rfind('/') + 1, name.size() - name.rfind('/') - 5);
    return std::string(TESSARY_TEST_DATA_DIR) + "/carto/distance_field/" + name + "_" +
           std::to_string(k.width) + ".png";
}

} // namespace

TEST(DistanceField, SameBytesAsTheKeptFields) {
    const bool write = std::getenv("TESSARY_WRITE_DISTANCE_FIELDS") != nullptr;
    for (const KeptField& k : kKeptFields) {
        SCOPED_TRACE(std::string(k.svg) + " at " + std::to_string(k.width));
        SvgShape shape;
        ASSERT_TRUE(shape.load(std::string(TESSARY_TEST_DATA_DIR) + "/carto/" + k.svg));
        // Drawn by width, as the packer draws icons given as text.
        const int width = k.width;
        const int height = int(std::lround(width / shape.viewWidth() * shape.viewHeight()));
        const std::vector<std::uint8_t> field =
                DistanceField::Generate(shape, width, height, width / shape.viewWidth(),
                                        height / shape.viewHeight(), k.range);
        ASSERT_EQ(field.size(), std::size_t(width) * height * 4);
        if (write) {
            ASSERT_NE(
                    stbi_write_png(KeptPath(k).c_str(), width, height, 4, field.data(), width * 4),
                    0);
            continue;
        }
        int w = 0, h = 0, channels = 0;
        stbi_uc* kept = stbi_load(KeptPath(k).c_str(), &w, &h, &channels, 4);
        ASSERT_NE(kept, nullptr) << KeptPath(k);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        int worst = 0, differing = 0, firstX = -1, firstY = -1;
        for (std::size_t i = 0; i < field.size(); ++i) {
            const int d = std::abs(int(field[i]) - int(kept[i]));
            if (d == 0) continue;
            ++differing;
            if (d > worst) {
                worst = d;
                firstX = int(i / 4 % std::size_t(width));
                firstY = int(i / 4 / std::size_t(width));
            }
        }
        stbi_image_free(kept);
        EXPECT_LE(worst, 1) << differing << " bytes differ, the most at pixel (" << firstX << ", "
                            << firstY << ")";
    }
}

// A view box of almost no size scales the drawing up past any int (found by fuzzing; the piece
// count of an edge was an undefined conversion): the smallest view box taken still gives a field.
TEST(DistanceField, ViewBoxesOfAlmostNoSizeGiveAField) {
    const std::string svg = R"(<svg viewBox="0 0 1e-9 1e-9"><rect width="4e-10" height="4e-10"/>)"
                            R"(<rect x="6e-10" y="6e-10" width="2e-10" height="2e-10"/></svg>)";
    SvgShape shape;
    ASSERT_TRUE(shape.parse(svg.data(), svg.size()));
    const std::vector<std::uint8_t> field = DistanceField::Generate(
            shape, 16, 16, 16 / shape.viewWidth(), 16 / shape.viewHeight(), 4.0);
    EXPECT_EQ(field.size(), std::size_t(16) * 16 * 4);
}

// Numbers an icon cannot be drawn from refuse the drawing with a warning when it is read; below
// the limits the field is made (squared distances of coordinates past 1e154 overflow, and a
// drawing scaled to nothing gives bands of no height).
TEST(DistanceField, NumbersBeyondAnIconsRangeRefuseTheDrawing) {
    struct Case {
        const char* svg;
        bool drawn;
    };
    const Case cases[] = {
            {R"svg(<svg viewBox="0 0 9 9"><path d="M1 1L8 1L8 1e200z"/></svg>)svg", false},
            {R"svg(<svg viewBox="0 0 9 9"><path d="M1 1L8 1L8 8e6z"/></svg>)svg", true},
            {R"svg(<svg viewBox="0 0 9 9"><path d="M1 1L8 1L8 1e8z"/></svg>)svg", false},
            {R"svg(<svg viewBox="0 0 9 9"><g transform="scale(1e-300)"><rect width="9" height="9"/></g></svg>)svg",
             false},
            {R"svg(<svg viewBox="0 0 9 9"><g transform="scale(1e-6)"><rect width="9" height="9"/></g></svg>)svg",
             true},
            {R"svg(<svg viewBox="0 0 1e-300 1e-300"><rect width="1" height="1"/></svg>)svg", false},
            {R"svg(<svg viewBox="0 0 1e300 1e300"><rect width="1e299" height="1e299"/></svg>)svg",
             false},
            {R"svg(<svg viewBox="0 0 9 9"><circle cx="4" cy="4" r="1e200"/></svg>)svg", false},
            {R"svg(<svg viewBox="0 0 9 9"><path d="M1 1L8 1L8 8z" transform="matrix(1e200 0 0 1e200 0 0)"/></svg>)svg",
             false},
            {R"svg(<svg viewBox="0 0 9 9"><rect width="9" height="1e-12"/><rect width="9" height="9"/></svg>)svg",
             true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg);
        TarnTest::LogCapture log;
        SvgShape shape;
        EXPECT_EQ(shape.parse(c.svg, std::strlen(c.svg)), c.drawn);
        if (!c.drawn) {
            EXPECT_TRUE(log.contains("is not drawn"));
            continue;
        }
        const std::vector<std::uint8_t> field = DistanceField::Generate(
                shape, 16, 16, 16 / shape.viewWidth(), 16 / shape.viewHeight(), 4.0);
        ASSERT_EQ(field.size(), std::size_t(16) * 16 * 4);
    }
}

// Only what lies within reach of the field shapes it: a drawing many times the icon's size (a
// stroke thousands of view units wide, found by fuzzing, took minutes as every edge was probed
// along its whole length) gives the field of the part of it the field sees.
TEST(DistanceField, DrawingsFarLargerThanTheFieldGiveTheFieldOfWhatItSees) {
    struct Case {
        const char* large;
        const char* seen; // the same within the field and well beyond its reach
    };
    const Case cases[] = {
            {R"svg(<svg width="48" height="48"><path fill="none" stroke="black" stroke-width="2115" d="M689-81q-54 0-98-31t-64-82q-17-43-45.5-81T414-345q-59-47-91.5-115T290-604q0-114 79.5-193.5T562-877q113 0 193 75.5T840-616h-60q-5-85-67.5-143T562-817q-88 0-150 62t-62 151q0 64 31.5 123T471-378q3327 29 42 65t15 75q0 66-39.5 115T689-81Z"/></svg>)svg",
             R"svg(<svg width="48" height="48"><rect x="-20" y="-20" width="88" height="88"/></svg>)svg"},
            {R"svg(<svg viewBox="0 0 9 9"><line x1="-5000" y1="4.5" x2="5000" y2="4.5" stroke="black" stroke-width="3"/></svg>)svg",
             R"svg(<svg viewBox="0 0 9 9"><rect x="-20" y="3" width="49" height="3"/></svg>)svg"},
            {R"svg(<svg viewBox="0 0 9 9"><path d="M-1000-1003L1000 997L-1000 997z"/><circle cx="3" cy="6" r="1.5" fill="white"/></svg>)svg",
             R"svg(<svg viewBox="0 0 9 9"><path d="M-20-23L29 26L-20 26z"/><circle cx="3" cy="6" r="1.5" fill="white"/></svg>)svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.large);
        SvgShape large, seen;
        ASSERT_TRUE(large.parse(c.large, std::strlen(c.large)));
        ASSERT_TRUE(seen.parse(c.seen, std::strlen(c.seen)));
        const auto field = [](const SvgShape& shape) {
            return DistanceField::Generate(shape, 16, 16, 16 / shape.viewWidth(),
                                           16 / shape.viewHeight(), 4.0);
        };
        const std::vector<std::uint8_t> a = field(large), b = field(seen);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0, inside = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            inside += i % 4 == 3 && b[i] > 128;
        }
        EXPECT_LE(worst, 1);
        EXPECT_GT(inside, 0);
    }
}

namespace {

// The layers of a one-layer drawing cover a point by the non-zero rule, counted over every
// contour (the reader's index looks only at the contours around the point).
bool CoveredByAnyContour(const SvgShape& shape, double x, double y) {
    int winding = 0;
    for (const SvgShape::Contour& c : shape.contours()) {
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            const SvgShape::Point& a = c[j];
            const SvgShape::Point& p = c[i];
            const double side = (p.x - a.x) * (y - a.y) - (x - a.x) * (p.y - a.y);
            if (a.y <= y && p.y > y && side > 0) ++winding;
            if (a.y > y && p.y <= y && side < 0) --winding;
        }
    }
    return winding != 0;
}

// Point tests at `samples` points spread over a rectangle: how many of them the shape covers by
// a count over every contour, and how many inside() answers otherwise.
std::pair<int, int> CoveredAndWrong(const SvgShape& shape, double left, double top, double width,
                                    double height, int samples) {
    int covered = 0, wrong = 0;
    for (int i = 0; i < samples; ++i) {
        const double x = left + (i * 0.618034 - std::floor(i * 0.618034)) * width;
        const double y = top + (i * 0.414214 - std::floor(i * 0.414214)) * height;
        const bool expected = CoveredByAnyContour(shape, x, y);
        covered += expected;
        wrong += shape.inside(x, y) != expected;
    }
    return {covered, wrong};
}

} // namespace

// A dash pattern far finer than an icon shows, along a line thousands of units long (found by
// fuzzing: a nested svg with a round-capped polyline of 0.01 dashes spanning 16,000 units, whose
// field took minutes as every dash asked about the whole drawing), draws the line solid with a
// warning; the field is that of the solid line. Patterns within the limit stay dashed, the limit
// holds for the whole icon, and the distance field is drawn from every dash.
TEST(DistanceField, DashesPastWhatAnIconShowsDrawTheStrokeSolid) {
    struct Case {
        std::string svg;
        bool solid;                        // a stroke was drawn solid, with the warning
        std::vector<SvgShape::Point> gaps; // points the dashes leave open
    };
    const auto line = [](double y, const char* dashes) {
        return "<line x1=\"-4000\" y1=\"" + std::to_string(y) + "\" x2=\"4000\" y2=\"" +
               std::to_string(y) + "\" stroke=\"#000\" stroke-width=\"0.4\" stroke-dasharray=\"" +
               dashes + "\"/>";
    };
    const Case cases[] = {
            {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><svg x="2" y="2" width="20" height="20" viewBox="0 0 100 100"><polyline points="-4000,50 4000,51 -4000,52" fill="none" stroke="#000" stroke-width="0.4" stroke-linecap="round" stroke-dasharray="0.01 1"/></svg></svg>)",
             true,
             {}},
            // 8,000 dashes and as many gaps: dashed, and its field made of all of them.
            {R"(<svg viewBox="0 0 100 100">)" + line(50, "0.5 0.5") + "</svg>",
             false,
             {{1.75, 50}}},
            // Two such lines go past the icon's limit: the second is solid.
            {R"(<svg viewBox="0 0 100 100">)" + line(40, "0.5 0.5") + line(60, "0.5 0.5") +
                     "</svg>",
             true,
             {{1.75, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg);
        TarnTest::LogCapture log;
        SvgShape dashed;
        ASSERT_TRUE(dashed.parse(c.svg.data(), c.svg.size()));
        EXPECT_EQ(log.contains("are drawn solid"), c.solid);
        for (const SvgShape::Point& p : c.gaps) EXPECT_FALSE(dashed.inside(p.x, p.y));
        const auto field = [](const SvgShape& shape) {
            return DistanceField::Generate(shape, 16, 16, 16 / shape.viewWidth(),
                                           16 / shape.viewHeight(), 4.0);
        };
        std::string solidSvg = c.svg;
        for (std::size_t at; (at = solidSvg.find(" stroke-dasharray=")) != std::string::npos;)
            solidSvg.erase(at, solidSvg.find('"', solidSvg.find('"', at) + 1) + 1 - at);
        SvgShape solid;
        ASSERT_TRUE(solid.parse(solidSvg.data(), solidSvg.size()));
        if (c.solid && c.gaps.empty()) {
            EXPECT_EQ(field(dashed), field(solid));
        } else {
            // Dashes and gaps of a twelfth of a pixel: the true distance is the solid line's,
            // within a few hundredths of a pixel, and the edges differ.
            const std::vector<std::uint8_t> a = field(dashed), b = field(solid);
            ASSERT_EQ(a.size(), b.size());
            int worst = 0;
            for (std::size_t i = 3; i < a.size(); i += 4)
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            EXPECT_LE(worst, 3);
            EXPECT_NE(a, b);
        }
    }
}

// Point tests look only at the contours around the point: thousands of dashes side by side, and
// thousands of shapes each a layer of its own in a row, answer as a count over every contour
// does.
TEST(SvgShape, PointTestsAmongThousandsOfContoursInARow) {
    std::string rects =
            R"(<svg viewBox="0 0 4096 4096"><defs><rect id="l0" width="0.5" height="0.5" y="2048"/>)";
    for (int level = 1; level <= 4; ++level) {
        rects += "<g id=\"l" + std::to_string(level) + "\">";
        for (int copy = 0; copy < 8; ++copy) {
            rects += "<use href=\"#l" + std::to_string(level - 1) + "\" x=\"" +
                     std::to_string(copy << (3 * (level - 1))) + "\"/>";
        }
        rects += "</g>";
    }
    rects += "</defs><use href=\"#l4\"/></svg>";
    const std::string dashes =
            R"(<svg viewBox="0 0 100 100"><polyline points="0,50 100,50.5 0,51" fill="none" stroke="#000" stroke-width="0.3" stroke-linecap="round" stroke-linejoin="round" stroke-dasharray="0.05 0.1"/></svg>)";
    for (const std::string& svg : {rects, dashes}) {
        SCOPED_TRACE(svg.substr(0, 200));
        SvgShape shape;
        ASSERT_TRUE(shape.parse(svg.data(), svg.size()));
        ASSERT_GT(shape.contours().size(), 4000u);
        // Across the drawing's row, left to right.
        const double top = svg == rects ? 2048.0 : 49.8, height = svg == rects ? 0.5 : 1.4;
        const double width = svg == rects ? 4096.0 : 100.0;
        const auto [covered, wrong] = CoveredAndWrong(shape, 0.0, top, width, height, 1500);
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(covered, 150);
        EXPECT_LT(covered, 1350);
    }
}

// A stroke that doubles back across itself thousands of times (a zigzag polyline over the
// whole icon, found by fuzzing, whose field took minutes as every point lay inside thousands of
// the stroke's pieces and each of them was counted) is drawn as the band it covers, and its
// point tests answer as a count over every contour does: one piece of a stroke winding around
// a point is enough to say the stroke covers it.
TEST(DistanceField, StrokesDoublingBackThousandsOfTimesGiveTheBandTheyCover) {
    struct Case {
        int points;       // of the zigzag, from x = 0 to 100 and back, rising 0.001 a point
        int width;        // of the stroke
        const char* join; // stroke-linejoin
        const char* cap;  // stroke-linecap
    };
    const Case cases[] = {
            {1500, 4, "miter", "butt"}, {600, 6, "round", "round"}, {40, 8, "bevel", "butt"}};
    for (const Case& c : cases) {
        std::string svg =
                R"(<svg viewBox="0 0 100 100"><polyline fill="none" stroke="#000" stroke-width=")";
        svg += std::to_string(c.width) + "\" stroke-linejoin=\"" + c.join + "\" stroke-linecap=\"" +
               c.cap + "\" points=\"";
        for (int i = 0; i < c.points; ++i)
            svg += std::to_string(i % 2 ? 100 : 0) + "," + std::to_string(50 + 0.001 * i) + " ";
        svg += "\"/></svg>";
        SCOPED_TRACE(svg.substr(0, 200));
        SvgShape zigzag;
        ASSERT_TRUE(zigzag.parse(svg.data(), svg.size()));
        // Across the band and beyond it, left to right.
        const double top = 48.5 - c.width * 0.5, bottom = 51.5 + c.width * 0.5 + 0.001 * c.points;
        const auto [covered, wrong] = CoveredAndWrong(zigzag, -2.0, top, 104.0, bottom - top, 600);
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(covered, 100);
        EXPECT_LT(covered, 500);
        // The band as one rectangle (round ends aside): every texel on the same side of it.
        const double height = c.width + 0.001 * (c.points - 1);
        const std::string band = R"(<svg viewBox="0 0 100 100"><rect x="0" y=")" +
                                 std::to_string(50 - c.width * 0.5) + R"(" width="100" height=")" +
                                 std::to_string(height) + R"("/></svg>)";
        SvgShape rect;
        ASSERT_TRUE(rect.parse(band.data(), band.size()));
        const auto field = [](const SvgShape& shape) {
            return DistanceField::Generate(shape, 16, 16, 0.16, 0.16, 4.0);
        };
        const std::vector<std::uint8_t> a = field(zigzag), b = field(rect);
        ASSERT_EQ(a.size(), b.size());
        const bool round = std::string(c.join) == "round" || std::string(c.cap) == "round";
        int astray = 0, inside = 0;
        for (std::size_t i = 3; i < a.size(); i += 4) {
            const int x = int(i / 4 % 16);
            if (round && (x < 1 || x > 14)) continue;
            astray += (a[i] >= 128) != (b[i] >= 128);
            inside += a[i] >= 128;
        }
        EXPECT_EQ(astray, 0);
        EXPECT_GT(inside, 0);
    }
}
