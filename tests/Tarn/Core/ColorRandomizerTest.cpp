/*
 * Checks the RGB/HSV conversions and the per-channel rule that moves an HSV colour. The
 * conversions are compared with known pairs in both directions and then by a round trip over a
 * grid of colours. The randomizer draws from std::rand, whose state is shared by the whole
 * process, so the tests that examine draws reseed it and replay the same sequence to work out what
 * to expect.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Tarn/Core/ColorRandomizer.h"

using namespace Tarn::Impl;
using filament::math::float3;

namespace {

// A tolerance of 0 asks for equal components, since EXPECT_NEAR accepts a difference no larger
// than its bound.
void ExpectColorNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(ColorSpace, HsvOfPrimariesAndGrey) {
    // Hue is a fraction of a full turn. For (1, 0.5, 0.25) the spread is 1 - 0.25 = 0.75, so
    // saturation is 0.75 / 1 and hue is (0.5 - 0.25) / 0.75 / 6 = 1/18.
    const struct {
        float3 rgb;
        float3 hsv;
    } cases[] = {
            {{1, 0, 0}, {0, 1, 1}},
            {{0, 1, 0}, {1.0f / 3, 1, 1}},
            {{0, 0, 1}, {2.0f / 3, 1, 1}},
            {{1, 1, 0}, {1.0f / 6, 1, 1}},
            {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
            {{1.0f, 0.5f, 0.25f}, {1.0f / 18, 0.75f, 1}},
    };
    for (const auto& c : cases) {
        ExpectColorNear(RgbToHsv(c.rgb), c.hsv);
        ExpectColorNear(HsvToRgb(c.hsv), c.rgb);
    }
}

TEST(ColorSpace, HueWrapsAndGreyIgnoresHue) {
    for (float s : {0.25f, 0.8f, 1.0f}) {
        ExpectColorNear(HsvToRgb(float3{1.0f, s, 0.9f}), HsvToRgb(float3{0.0f, s, 0.9f}), 0.0f);
        ExpectColorNear(HsvToRgb(float3{1.25f, s, 0.9f}), HsvToRgb(float3{0.25f, s, 0.9f}));
    }
    ExpectColorNear(HsvToRgb(float3{0.6f, 0.0f, 0.3f}), float3{0.3f}, 0.0f);
}

TEST(ColorSpace, RoundTripOverTheCube) {
    // Steps of 0.125 are exact in binary, so the loops reach 1.0 itself: 9 values per axis, 729
    // colours.
    for (float r = 0.0f; r <= 1.0f; r += 0.125f) {
        for (float g = 0.0f; g <= 1.0f; g += 0.125f) {
            for (float b = 0.0f; b <= 1.0f; b += 0.125f) {
                ExpectColorNear(HsvToRgb(RgbToHsv(float3{r, g, b})), float3{r, g, b}, 1e-5f);
            }
        }
    }
}

TEST(ColorRandomizer, RulesAndDraws) {
    ColorRandomizer keep; // keep 1, weight 0, bias 0 on every channel
    float3 hsv{0.3f, 0.4f, 0.5f};
    std::srand(7);
    keep.randomize(hsv);
    EXPECT_EQ(hsv, float3(0.3f, 0.4f, 0.5f));
    // This is the fourth number after seed 7 only if randomize took exactly three.
    const int afterThree = std::rand();
    std::srand(7);
    std::rand();
    std::rand();
    std::rand();
    EXPECT_EQ(std::rand(), afterThree); // one draw per channel even when unused

    // hue 0.7 fixed, saturation drawn from [0.2, 0.4], value lowered by 0.1.
    const ColorRandomizer rule{{0, 0, 0, 1, 0.7f}, {0, 1, 0.2f, 0.4f, 0}, {1, 0, 0, 1, -0.1f}, 0};
    std::srand(11);
    float3 color{0.1f, 0.9f, 1.0f};
    rule.randomize(color);
    std::srand(11);
    // The first draw belongs to hue, which ignores it; the second decides saturation.
    std::rand();
    const float r = float(std::rand() & 0x7FFF) / 32767.0f;
    EXPECT_FLOAT_EQ(color.x, 0.7f);
    EXPECT_FLOAT_EQ(color.y, 0.2f + 0.2f * r);
    EXPECT_FLOAT_EQ(color.z, 0.9f);
}

TEST(ColorRandomizer, HueWrapsAndSaturationAndValueStayInRange) {
    struct Case {
        float hueBias;
        float saturationBias;
        float valueBias;
        float3 expected;
    };
    // keep 1, no draw weight: only the biases move the colour (0.6, 0.5, 0.5).
    const Case cases[] = {
            {0.7f, 0.0f, 0.0f, {0.3f, 0.5f, 0.5f}},  // 1.3 wraps to 0.3
            {-0.9f, 0.0f, 0.0f, {0.7f, 0.5f, 0.5f}}, // -0.3 wraps to 0.7
            {0.4f, 0.8f, -0.9f, {0.0f, 1.0f, 0.0f}}, // exactly 1 is 0; clamped above and below
    };
    for (const Case& c : cases) {
        const ColorRandomizer rule{{1, 0, 0, 1, c.hueBias},
                                   {1, 0, 0, 1, c.saturationBias},
                                   {1, 0, 0, 1, c.valueBias},
                                   0};
        float3 hsv{0.6f, 0.5f, 0.5f};
        rule.randomize(hsv);
        // Hue is compared as a plain number, not around the circle, so 0.99999 would not pass for
        // 0.
        ExpectColorNear(hsv, c.expected, 1e-5f);
        EXPECT_GE(hsv.x, 0.0f);
        EXPECT_LT(hsv.x, 1.0f);
    }
}
