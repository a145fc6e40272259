#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tarn::Carto {

/**
 * The outline of a simple SVG icon, flattened to closed contours in the document's user units
 * (y down): <path> (commands M L H V C S Q T A Z in both cases; curves and arcs become short
 * straight pieces), <rect> (with rounded corners), <circle>, <ellipse>, <line>, <polyline> and
 * <polygon>, inside <g> and <a>, each with the transforms of its own and its ancestors'
 * "transform" attributes (matrix, translate, scale, rotate, skewX, skewY). Elements are filled
 * ("fill" other than "none", by "fill-rule" non-zero or even-odd) and stroked ("stroke" other
 * than "none", with "stroke-width", "stroke-linejoin", "stroke-linecap" and
 * "stroke-miterlimit"), from presentation attributes or the "style" attribute, inherited as SVG
 * does; colours, opacity, dashes, <use> and the content of <defs> are not read. Every filled
 * element and every stroke is a layer with its own rule, and the shape covers what any layer
 * covers.
 */
class SvgShape {
public:
    struct Point {
        double x = 0.0, y = 0.0;
    };
    using Contour = std::vector<Point>;

    /// Parses an SVG document; false (shape emptied) when it is no SVG or draws nothing.
    bool parse(const char* text, std::size_t size);
    /// Reads and parses a file.
    bool load(const std::string& path);

    const std::vector<Contour>& contours() const noexcept { return mContours; }
    /// The view box (its origin and size); the document's width and height when it has none.
    double viewX() const noexcept { return mViewX; }
    double viewY() const noexcept { return mViewY; }
    double viewWidth() const noexcept { return mViewWidth; }
    double viewHeight() const noexcept { return mViewHeight; }

    /// Whether the shape covers a point in user units.
    bool inside(double x, double y) const;
    /// The stretches [x0, x1) of the horizontal line at y (user units) that the shape covers,
    /// sorted and apart.
    void spans(double y, std::vector<std::pair<double, double>>& out) const;

    /**
     * Anti-aliased coverage (4 x 4 samples a pixel) of width x height pixels, top row first:
     * pixel (px, py) covers user units ((px - tx) / scale, (py - ty) / scale) + view origin.
     */
    std::vector<std::uint8_t> coverage(int width, int height, double scale, double tx,
                                       double ty) const;

private:
    std::vector<Contour> mContours;
    std::vector<std::uint32_t> mContourLayer; // per contour
    std::vector<std::uint8_t> mLayerEvenOdd;  // per layer: even-odd rule, else non-zero
    // The edges (contour, index of their end point) that reach into each horizontal band, for
    // point tests that look only at the edges near the point's line.
    struct BandEdge {
        std::uint32_t contour, index;
    };
    std::vector<std::vector<BandEdge>> mBands;
    double mBandTop = 0.0, mBandHeight = 1.0;

    void indexBands();
    double mViewX = 0.0, mViewY = 0.0, mViewWidth = 0.0, mViewHeight = 0.0;
};

} // namespace Tarn::Carto
