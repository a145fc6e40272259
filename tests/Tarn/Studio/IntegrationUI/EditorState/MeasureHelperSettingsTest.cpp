// The measuring helper's formats are typed by the user: only floating-point conversions take
// the numbers, everything else is shown as typed and never reaches printf.
#include "Tarn/Studio/IntegrationUI/EditorState/MeasureHelperSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(FormatCoordinates, OnlyFloatConversionsTakeTheNumbers) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
            {"(%.4f, %.4f)", "(1.5000, -2.2500)"},
            {"x=%+08.2f y=%e", "x=+0001.50 y=-2.250000e+00"},
            {"%g%%", "1.5%"},
            {"%s %n %d %p", "%s %n %d %p"},        // not ours: shown as typed
            {"%.2f %.2f %.2f", "1.50 -2.25 %.2f"}, // one conversion too many
            {"%100f|%.123f", "%100f|%.123f"},      // widths and precisions of two digits at most
            {"%-10.3F|", "1.500     |"},
            {"100%", "100%"},
            {"", ""},
    };
    const double values[2] = {1.5, -2.25};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        char out[128];
        EXPECT_STREQ(FormatCoordinates(c.format, values, 2, out, sizeof out), c.expected);
    }
}

TEST(FormatCoordinates, TheOutputIsCutToItsSize) {
    const double values[1] = {123456.0};
    char out[8];
    EXPECT_STREQ(FormatCoordinates("value %.3f", values, 1, out, sizeof out), "value 1");
    char none[1] = {'x'};
    EXPECT_STREQ(FormatCoordinates("%f", values, 1, none, 1), "");
    EXPECT_STREQ(FormatCoordinates(nullptr, values, 1, out, sizeof out), "");
}

TEST(MeasureHelperSettings, DefaultFormatsShowFourDecimals) {
    MeasureHelperSettings settings;
    const double values[3] = {1.0, 2.0, 3.0};
    char out[64];
    EXPECT_STREQ(FormatCoordinates(settings.format2, values, 2, out, sizeof out),
                 "(1.0000, 2.0000)");
    EXPECT_STREQ(FormatCoordinates(settings.format3, values, 3, out, sizeof out),
                 "(1.0000, 2.0000, 3.0000)");
    EXPECT_EQ(settings.mode, 1);
    EXPECT_FLOAT_EQ(settings.textSize, 10.0f);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
