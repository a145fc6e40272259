#pragma once

#include <cstdint>
#include <vector>

namespace Tarn::Carto {

class SvgShape;

/**
 * Multi-channel and true signed distance fields of the ink of SVG shapes (SvgShape::ink: what
 * the layers paint, clipped and masked, a light shape on a dark one a hole) for the
 * distance-field icon page. The edges of every contour are coloured (red, green, blue or two of
 * them) so that the two edges meeting at a corner share only one channel; red, green and blue
 * then hold each the signed pseudo-distance to the nearest edge of their colour, and the median
 * of the three rebuilds the outline with its corners sharp when the field is magnified. Alpha
 * holds the true signed distance to the nearest edge. Distances are positive inside the ink and
 * stored as byte = clamp(int((d / range + 0.5) x 256), 0, 255), so the edge lies at 128 and the
 * field spans range pixels. Edges that bound no ink (overlapping contours, stroke pieces, what
 * a clip path, a mask or a hole takes away) are left out, and texels whose channels would draw
 * stray dots between them and a neighbour keep their median in all three.
 */
class DistanceField {
public:
    /**
     * RGBA bytes of width x height pixels, top row first: pixel (x, y) samples the shape at
     * user units (x + 0.5) / scaleX + viewX and (y + 0.5) / scaleY + viewY.
     */
    static std::vector<std::uint8_t> Generate(const SvgShape& shape, int width, int height,
                                              double scaleX, double scaleY, double range);

    /// The median of three channel values, as the multi-channel shaders take it.
    static float Median(float r, float g, float b) noexcept;
};

} // namespace Tarn::Carto
