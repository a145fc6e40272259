#pragma once

#include <cstdint>
#include <vector>

namespace Tarn::Carto {

class SvgShape;

/**
 * Signed distance fields of flattened outlines for the distance-field icon page: every pixel
 * holds the distance from its centre to the nearest outline edge, positive inside (non-zero
 * rule), as byte = clamp(int((d / range + 0.5) x 256), 0, 255), so the edge lies at 128 and
 * the field spans range pixels. The four channels hold the same true distance, which the
 * multi-channel shaders draw as the shape with slightly rounded corners.
 */
class DistanceField {
public:
    /**
     * RGBA bytes of width x height pixels, top row first: pixel (x, y) samples the shape at
     * user units (x + 0.5) / scaleX + viewX and (y + 0.5) / scaleY + viewY.
     */
    static std::vector<std::uint8_t> Generate(const SvgShape& shape, int width, int height, double scaleX,
                                              double scaleY, double range);
};

} // namespace Tarn::Carto
