#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarn::Carto {

/**
 * The outline of a simple SVG icon, flattened to closed contours in the document's user units
 * (y down): the "d" of every <path> and the <rect>, <circle>, <ellipse> and <polygon> elements,
 * filled with the non-zero rule. Path commands M L H V C S Q T A Z in both cases are read;
 * curves and arcs become short straight pieces. Transforms, strokes and styles are not read.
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

    /// Non-zero winding number test at a point in user units.
    bool inside(double x, double y) const;

    /**
     * Anti-aliased coverage (4 x 4 samples a pixel) of width x height pixels, top row first:
     * pixel (px, py) covers user units ((px - tx) / scale, (py - ty) / scale) + view origin.
     */
    std::vector<std::uint8_t> coverage(int width, int height, double scale, double tx, double ty) const;

private:
    std::vector<Contour> mContours;
    double mViewX = 0.0, mViewY = 0.0, mViewWidth = 0.0, mViewHeight = 0.0;
};

} // namespace Tarn::Carto
