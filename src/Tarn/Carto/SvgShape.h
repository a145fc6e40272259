#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tarn::Carto {

/**
 * A simple SVG icon, flattened to closed contours in the document's user units (y down):
 * <path> (commands M L H V C S Q T A Z in both cases; curves and arcs become short straight
 * pieces), <rect> (with rounded corners), <circle>, <ellipse>, <line>, <polyline> and <polygon>,
 * inside <g>, <a>, nested <svg> and <use> (of any element with an id, <symbol> included), each
 * with the transforms of its own and its ancestors' "transform" attributes (matrix, translate,
 * scale, rotate, skewX, skewY). A nested <svg>, and a <symbol> or <svg> placed by <use>, draw
 * into a viewport (x, y, width and height; the <use>'s size first) that their view box is
 * fitted into as "preserveAspectRatio" asks; their content is not clipped to it. Elements are filled ("fill" other than "none", by "fill-rule" non-zero
 * or even-odd) and stroked ("stroke" other than "none", with "stroke-width", "stroke-linejoin",
 * "stroke-linecap", "stroke-miterlimit", "stroke-dasharray" and "stroke-dashoffset"), from
 * presentation attributes, <style> sheets (rules of element, class and id selectors, comma
 * lists) and the "style" attribute, in that order of weight, inherited as SVG does. Every filled
 * element and every stroke is a layer with its own rule and paint: a colour ("#rgb",
 * "#rrggbb", "rgb()", the basic colour names, "currentColor") or a linear or radial gradient
 * (url(#id), with its stops, units, transform and "href"), with "opacity", "fill-opacity" and
 * "stroke-opacity", and clipped by the clip path and masked by the mask (luminance) its element
 * names. Dash patterns cut an icon's strokes into 16,384 dashes and gaps at most: a stroke that
 * would go past that (dashes far finer than an icon shows) is drawn solid, with a warning.
 *
 * The outline (contours, inside, spans, coverage) is what any layer covers, unclipped. The ink
 * (ink, inkSpans, inkCoverage; what distance fields and white raster icons are made from) is
 * the picture as one colour: what the layers paint, clipped and masked, with a light shape on a
 * dark one left out as a hole. render() paints the layers in colour.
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

    /**
     * Whether a point in user units is ink. Of the layers that paint the point (inside their own
     * fill rule, clip path and mask, at least half opaque), the topmost decides: ink when it is
     * dark (luminance below one half) or when no dark layer lies beneath it, so a light shape
     * alone is ink and a light shape on a dark one is a hole.
     */
    bool ink(double x, double y) const;
    /// The stretches [x0, x1) of the horizontal line at y that are ink, sorted and apart.
    void inkSpans(double y, std::vector<std::pair<double, double>>& out) const;
    /// The ink anti-aliased as coverage() does the outline.
    std::vector<std::uint8_t> inkCoverage(int width, int height, double scale, double tx,
                                          double ty) const;
    /**
     * Whether the ink is the outline: no clip paths or masks, every layer an opaque enough plain
     * colour and no light layer above a dark one. The ink functions then answer as the outline's.
     */
    bool inkIsOutline() const noexcept { return mInkIsOutline; }
    /// Appends every contour that may bound the ink: the outline's, then those of the clip paths
    /// and masks (of theirs too).
    void inkContours(std::vector<const Contour*>& out) const;

    /**
     * The layers painted in order, source over, anti-aliased like coverage(): width x height
     * RGBA pixels of straight (not premultiplied) alpha, top row first, placed as coverage().
     */
    std::vector<std::uint8_t> render(int width, int height, double scale, double tx,
                                     double ty) const;

    /// How a layer is painted: a colour, or a gradient's stops over its axis (linear: from
    /// (x1, y1) to (x2, y2); radial: around (x1, y1) with radius x2) in the gradient's own
    /// space, which `toGradient` maps user units into.
    struct Paint {
        enum Kind : std::uint8_t { Colour, Linear, Radial } kind = Colour;
        float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        struct Stop {
            float offset;
            float rgba[4];
        };
        std::vector<Stop> stops;
        double x1 = 0.0, y1 = 0.0, x2 = 1.0, y2 = 0.0;
        double toGradient[6] = {1, 0, 0, 1, 0, 0}; // a, b, c, d, e, f as in SVG matrices
        float opacity = 1.0f;
        std::int32_t clip = -1; // into the clip shapes
        std::int32_t mask = -1; // into the masks
        /// The straight colour at a point of user units.
        void at(double x, double y, float out[4]) const;
    };

private:
    // What a drawing may hold to be drawn at all: view boxes from a billionth to a billion units,
    // points within a million view sizes of the view box, a drawing at least a billionth of its
    // view. Beyond them squared distances overflow and band heights vanish.
    static constexpr double kMinViewSize = 1e-9;
    static constexpr double kMaxViewSize = 1e9;
    static constexpr double kMaxCoordinate = 1e6;
    static constexpr double kMinScale = 1e-9;
    /// Why the read drawing cannot be drawn (a coordinate not finite or too far, a scale too
    /// small), or null.
    const char* outOfRange() const;

    std::vector<Contour> mContours;
    std::vector<std::uint32_t> mContourLayer; // per contour
    std::vector<std::uint8_t> mLayerEvenOdd;  // per layer: even-odd rule, else non-zero
    // Per layer: non-zero rule, and every contour convex and turned the same way (a stroke's
    // pieces), so that the first contour winding around a point says the layer covers it.
    std::vector<std::uint8_t> mLayerOneWay;
    std::vector<Paint> mLayerPaint; // per layer
    std::vector<SvgShape> mClips;   // clip paths: their outline is the clip
    std::vector<SvgShape> mMasks;   // masks: their luminance masks
    friend struct SvgShapeReader;
    bool mInkIsOutline = true;
    bool computeInkIsOutline() const;
    /// The layers whose contours wind around a point, in layer order, with their winding
    /// numbers (none of them 0): every other layer's winding number there is 0. For a one-way
    /// layer the number is that of its first contour found winding around the point (its sign
    /// is the layer's; the non-zero rule asks no more).
    void windings(double x, double y, std::vector<std::pair<std::uint32_t, int>>& out) const;
    /// The straight colour the layers paint at a point, each wholly or not at all.
    void colourAt(double x, double y, float out[4]) const;
    /// How much of a layer shows at a point it covers: its paint's alpha, clip path and mask.
    float layerAlphaAt(const Paint& paint, double x, double y, float colour[4]) const;
    std::vector<std::uint8_t> coverageOf(bool ofInk, int width, int height, double scale, double tx,
                                         double ty) const;
    /// Anti-aliased coverage of one layer (0 to 16 samples a pixel).
    void layerSamples(std::uint32_t layer, int width, int height, double scale, double tx,
                      double ty, std::vector<std::uint8_t>& out) const;
    // A grid of cells over the drawing, for point tests that look only at the contours around
    // the point: a cell holds the edges (contour, index of their end point) that reach into its
    // row, of the contours whose left-to-right extent reaches into its column. A contour whose
    // extent leaves a point out does not wind around it, so the edges of the point's cell that
    // cross the point's line tell every winding number there. Cells of row r, column c are
    // mCellEdges[mCellStart[r * mColumns + c], mCellStart[r * mColumns + c + 1]).
    struct CellEdge {
        std::uint32_t contour, index;
    };
    std::vector<CellEdge> mCellEdges;
    std::vector<std::uint32_t> mCellStart;
    std::size_t mRows = 0, mColumns = 0;
    double mGridTop = 0.0, mGridLeft = 0.0, mCellHeight = 1.0, mCellWidth = 1.0;

    // Per cell, the one-way layers one of whose contours holds the whole cell, with that
    // contour's winding number there (layer order): mCellCover[mCoverStart[cell],
    // mCoverStart[cell + 1]).
    struct CellCover {
        std::uint32_t layer;
        int winding;
    };
    std::vector<CellCover> mCellCover;
    std::vector<std::uint32_t> mCoverStart;

    void indexCells();
    /// `contourTurn`: each contour's turn (1 or -1) where its layer is one way.
    void indexCover(const std::vector<int>& contourTurn);
    /// Indexes what the reader collected.
    void finish();
    double mViewX = 0.0, mViewY = 0.0, mViewWidth = 0.0, mViewHeight = 0.0;
};

} // namespace Tarn::Carto
