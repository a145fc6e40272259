// The SVG reader's outline: the elliptical arcs of paths, turned from their endpoint form into
// points around the right centre.
#include "Tarn/Carto/SvgShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using Tarn::Carto::SvgShape;

// Arcs of radius 10 from (10, 0) to (0, 10), one for each pair of flags: the two small ones are
// quarter circles, around (0, 0) when sweeping the positive way (clockwise on screen) and around
// (10, 10) the other way; the large ones go three quarters round the other centre.
TEST(SvgShape, ArcsGoAroundTheCentreTheirFlagsChoose) {
    struct Case {
        int large, sweep;
        double cx, cy;           // the centre every point of the arc is 10 from
        double x0, y0, x1, y1;   // the box of the outline
        double insideX, insideY; // a point between the arc and its chord
    };
    const Case cases[] = {
            {0, 1, 0, 0, 0, 0, 10, 10, 6, 6},       // a quarter circle around (0, 0)
            {0, 0, 10, 10, 0, 0, 10, 10, 4, 4},     // a quarter circle around (10, 10)
            {1, 0, 0, 0, -10, -10, 10, 10, -6, -6}, // three quarters around (0, 0)
            {1, 1, 10, 10, 0, 0, 20, 20, 16, 16},   // three quarters around (10, 10)
    };
    for (const Case& c : cases) {
        const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-20 -20 50 "
                                 "50\"><path d=\"M 10 0 A 10 10 0 " +
                                 std::to_string(c.large) + " " + std::to_string(c.sweep) +
                                 " 0 10 Z\"/></svg>";
        SCOPED_TRACE(text);
        SvgShape shape;
        ASSERT_TRUE(shape.parse(text.data(), text.size()));
        ASSERT_EQ(shape.contours().size(), 1u);
        const SvgShape::Contour& contour = shape.contours()[0];
        ASSERT_GE(contour.size(), 5u);
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const SvgShape::Point& p : contour) {
            EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), 10.0, 1e-6) << p.x << ", " << p.y;
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        // The box of points along the arc: its extreme points fall on the steps of the arc.
        EXPECT_NEAR(x0, c.x0, 1e-6);
        EXPECT_NEAR(y0, c.y0, 1e-6);
        EXPECT_NEAR(x1, c.x1, 1e-6);
        EXPECT_NEAR(y1, c.y1, 1e-6);
        EXPECT_TRUE(shape.inside(c.insideX, c.insideY));
    }
}

} // namespace
