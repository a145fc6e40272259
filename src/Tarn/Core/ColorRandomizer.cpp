/*
 * Converts colours between RGB and HSV and varies the HSV form with one rule per channel. The
 * randomizer works on HSV only, so an RGB colour has to be converted before and after it. Each
 * call takes three draws from the shared rand() sequence, even where a weight is 0, so adding or
 * reordering calls changes later results.
 */
#include "Tarn/Core/ColorRandomizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Tarn::Impl {

using filament::math::float3;

int RandomDraw() { return std::rand() & 0x7FFF; }

float UniformDraw() { return float(RandomDraw()) / 32767.0f; }

float3 RgbToHsv(const float3& rgb) {
    float r = rgb.x, g = rgb.y, b = rgb.z;
    float k = 0.0f;
    if (g < b) {
        std::swap(g, b);
        k = -1.0f;
    }
    if (r < g) {
        std::swap(r, g);
        // Blue (0, 0, 1) swaps twice: k goes from -1 to 2/3, its hue.
        k = -2.0f / 6.0f - k;
    }
    const float chroma = r - std::min(g, b);
    // The tiny terms prevent division by zero for greys and black.
    return float3{std::abs(k + (g - b) / (6.0f * chroma + 1e-8f)), chroma / (r + 1e-8f), r};
}

float3 HsvToRgb(const float3& hsv) {
    const float h = hsv.x, s = hsv.y, v = hsv.z;
    if (s == 0.0f) return float3{v, v, v};
    const float h6 = std::fmod(h, 1.0f) * 6.0f;
    const int sector = static_cast<int>(h6);
    const float f = h6 - static_cast<float>(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
    case 0: return float3{v, t, p};
    case 1: return float3{q, v, p};
    case 2: return float3{p, v, t};
    case 3: return float3{p, q, v};
    case 4: return float3{t, p, v};
    default: return float3{v, p, q};
    }
}

void ColorRandomizer::randomize(float3& hsv) const {
    const Rule* rules[3] = {&hue, &saturation, &value};
    for (int c = 0; c < 3; ++c) {
        const Rule& rule = *rules[c];
        const float r = UniformDraw();
        hsv[c] = hsv[c] * rule.keep + (rule.min + (rule.max - rule.min) * r) * rule.weight +
                 rule.bias;
    }
    // A hue is an angle: it wraps into [0, 1). Saturation and value stay within [0, 1].
    hsv.x -= std::floor(hsv.x);
    // A hue of -1e-9 rounds to exactly 1 in the step above; the negated test also turns NaN into
    // 0.
    if (!(hsv.x < 1.0f)) hsv.x = 0.0f;
    hsv.y = std::clamp(hsv.y, 0.0f, 1.0f);
    hsv.z = std::clamp(hsv.z, 0.0f, 1.0f);
}

} // namespace Tarn::Impl
