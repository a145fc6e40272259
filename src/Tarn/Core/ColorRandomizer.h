#pragma once

#include <cstdint>

#include <math/vec3.h>

namespace Tarn::Impl {

/// Hue (in turns, 0 to 1), saturation and value of an RGB colour (components 0 to 1). A grey
/// colour has hue 0 and saturation 0.
filament::math::float3 RgbToHsv(const filament::math::float3& rgb);

/// The RGB colour of hue (in turns; only its fraction counts, so 1 is the same as 0),
/// saturation and value.
filament::math::float3 HsvToRgb(const filament::math::float3& hsv);

/**
 * Varies a colour in hue, saturation and value. Each channel c of an HSV colour becomes
 * c * keep + (min + (max - min) * r) * weight + bias, with a fresh uniform draw r in [0, 1] from
 * RandomDraw per channel (hue first), so the result follows the process's seed. The hue then
 * wraps into [0, 1) and saturation and value are clamped to [0, 1].
 * The palette offset is added to a palette index before a colour is picked.
 */
struct ColorRandomizer {
    struct Rule {
        float keep = 1.0f;
        float weight = 0.0f;
        float min = 0.0f;
        float max = 1.0f;
        float bias = 0.0f;
    };

    Rule hue;
    Rule saturation;
    Rule value;
    std::int32_t paletteOffset = 0;

    /// Varies the HSV colour in place.
    void randomize(filament::math::float3& hsv) const;
};

/// A draw from the process-wide generator (the C library's rand(), seeded at start-up) narrowed
/// to 0 to 32767 on every platform.
int RandomDraw();

/// A uniform draw in [0, 1]: RandomDraw() / 32767.
float UniformDraw();

} // namespace Tarn::Impl
