// The drawing extents of a DXF header: both corners within the first 64 lines.

#include <gtest/gtest.h>

#include "Tarn/Resource/DxfHeaderExtents.h"

#include <sstream>
#include <string>

namespace {

// Writes one corner as DXF pairs, a group code on one line and its value on the next: 9 with the
// variable name, then 10, 20 and 30 with x, y and z. That makes eight lines a corner, and a whole
// number such as -1.0 prints as "-1".
std::string CornerCodes(const char* name, double x, double y, double z) {
    std::ostringstream text;
    text << "9\n" << name << "\n10\n" << x << "\n20\n" << y << "\n30\n" << z << "\n";
    return text.str();
}

TEST(DxfHeaderExtents, BothCornersAreNeededWithinTheFirstLines) {
    const std::string head = "0\nSECTION\n2\nHEADER\n";
    const std::string tail = "0\nENDSEC\n";
    std::string padding;
    for (int i = 0; i < 40; ++i) padding += "999\ncomment\n";
    struct Case {
        const char* what;
        std::string text;
        bool found;
    };
    const Case cases[] = {
            {"both corners",
             head + CornerCodes("$EXTMIN", -1, -2, -3) + CornerCodes("$EXTMAX", 4, 5, 6) + tail,
             true},
            {"maximum first",
             head + CornerCodes("$EXTMAX", 4, 5, 6) + CornerCodes("$EXTMIN", -1, -2, -3) + tail,
             true},
            {"CRLF line ends",
             "0\r\nSECTION\r\n9\r\n$EXTMIN\r\n10\r\n-1\r\n20\r\n-2\r\n30\r\n-3\r\n"
             "9\r\n$EXTMAX\r\n10\r\n4\r\n20\r\n5\r\n30\r\n6\r\n0\r\n",
             true},
            // Two minimum corners are not extents: there is no maximum.
            {"two minima",
             head + CornerCodes("$EXTMIN", -1, -2, -3) + CornerCodes("$EXTMIN", 4, 5, 6) + tail,
             false},
            {"minimum only", head + CornerCodes("$EXTMIN", -1, -2, -3) + tail, false},
            {"no header", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n", false},
            {"past 64 lines",
             head + padding + CornerCodes("$EXTMIN", -1, -2, -3) + CornerCodes("$EXTMAX", 4, 5, 6) +
                     tail,
             false},
            {"name at the line start",
             head + "9\nEXTMIN\n10\n1\n20\n1\n30\n1\n" + CornerCodes("$EXTMAX", 4, 5, 6) + tail,
             false},
            {"cut short", head + "9\n$EXTMIN\n10\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        // Fills all three components with 7, a value no case contains, so any write to the corner
        // shows.
        filament::math::double3 min{7.0};
        filament::math::double3 max{7.0};
        EXPECT_EQ(Tarn::readDxfHeaderExtents(in, min, max), c.found);
        if (c.found) {
            // Exact comparison works because small whole numbers survive the trip through text
            // without rounding.
            EXPECT_EQ(min, filament::math::double3(-1, -2, -3));
            EXPECT_EQ(max, filament::math::double3(4, 5, 6));
        } else {
            // Matters most for "minimum only": a complete minimum has gone by before the call
            // fails, yet it must not reach the caller.
            EXPECT_EQ(min, filament::math::double3(7.0)); // untouched
        }
    }
}

} // namespace
