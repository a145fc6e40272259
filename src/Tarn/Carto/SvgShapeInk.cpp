// The ink of an SVG shape: the picture as one colour, as a distance field or a white raster icon
// shows it. Layers are taken in paint order with their clip paths, masks and opacity, and a light
// shape painted on a dark one is a hole.

#include "Tarn/Carto/SvgShape.h"

#include <algorithm>
#include <cmath>

namespace Tarn::Carto {

namespace {

// A layer paints a point when at least half opaque there; a colour is light from a luminance of
// one half on.
constexpr float kHalf = 0.5f;

// The luminance of a straight colour, with the coefficients of luminance masks.
float Luminance(const float rgba[4]) {
    return 0.2125f * rgba[0] + 0.7154f * rgba[1] + 0.0721f * rgba[2];
}

bool Covers(int winding, bool evenOdd) { return evenOdd ? (winding & 1) != 0 : winding != 0; }

} // namespace

bool SvgShape::computeInkIsOutline() const {
    if (!mClips.empty() || !mMasks.empty()) return false;
    bool dark = false;
    for (const Paint& paint : mLayerPaint) {
        if (paint.kind != Paint::Colour || paint.rgba[3] * paint.opacity < kHalf) return false;
        const bool light = Luminance(paint.rgba) >= kHalf;
        if (light && dark) return false;
        dark = dark || !light;
    }
    return true;
}

float SvgShape::layerAlphaAt(const Paint& paint, double x, double y, float colour[4]) const {
    paint.at(x, y, colour);
    float alpha = colour[3] * paint.opacity;
    if (alpha <= 0.0f) return 0.0f;
    if (paint.clip >= 0 && std::size_t(paint.clip) < mClips.size() &&
        !mClips[std::size_t(paint.clip)].inside(x, y)) {
        return 0.0f;
    }
    if (paint.mask >= 0 && std::size_t(paint.mask) < mMasks.size()) {
        float m[4];
        mMasks[std::size_t(paint.mask)].colourAt(x, y, m);
        alpha *= Luminance(m) * m[3];
    }
    return alpha;
}

void SvgShape::colourAt(double x, double y, float out[4]) const {
    // Masks reach this from inside another shape's walk over its layers: no shared buffer.
    std::vector<std::pair<std::uint32_t, int>> winding;
    windings(x, y, winding);
    float premultiplied[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (const auto& [layer, w] : winding) {
        if (!Covers(w, mLayerEvenOdd[layer] != 0)) continue;
        float colour[4];
        const float a = layerAlphaAt(mLayerPaint[layer], x, y, colour);
        if (a <= 0.0f) continue;
        for (int k = 0; k < 3; ++k) premultiplied[k] = colour[k] * a + premultiplied[k] * (1 - a);
        premultiplied[3] = a + premultiplied[3] * (1.0f - a);
    }
    const float alpha = std::clamp(premultiplied[3], 0.0f, 1.0f);
    for (int k = 0; k < 3; ++k) out[k] = alpha > 0.0f ? premultiplied[k] / alpha : 0.0f;
    out[3] = alpha;
}

bool SvgShape::ink(double x, double y) const {
    if (mInkIsOutline) return inside(x, y);
    std::vector<std::pair<std::uint32_t, int>> winding;
    windings(x, y, winding);
    bool painted = false, darkBeneath = false, topDark = false;
    for (const auto& [layer, w] : winding) {
        if (!Covers(w, mLayerEvenOdd[layer] != 0)) continue;
        float colour[4];
        if (layerAlphaAt(mLayerPaint[layer], x, y, colour) < kHalf) continue;
        topDark = Luminance(colour) < kHalf;
        darkBeneath = darkBeneath || topDark;
        painted = true;
    }
    return painted && (topDark || !darkBeneath);
}

void SvgShape::inkContours(std::vector<const Contour*>& out) const {
    for (const Contour& c : mContours) out.push_back(&c);
    for (const SvgShape& clip : mClips) clip.inkContours(out);
    for (const SvgShape& mask : mMasks) mask.inkContours(out);
}

void SvgShape::inkSpans(double y, std::vector<std::pair<double, double>>& out) const {
    if (mInkIsOutline) {
        spans(y, out);
        return;
    }
    out.clear();
    // Between two neighbouring crossings of any contour that may bound the ink, the ink is the
    // same all along (gradients aside): one test at the middle tells it.
    std::vector<const Contour*> contours;
    inkContours(contours);
    std::vector<double> crossings;
    for (const Contour* c : contours) {
        for (std::size_t i = 0, j = c->size() - 1; i < c->size(); j = i++) {
            const Point& a = (*c)[j];
            const Point& b = (*c)[i];
            if ((a.y <= y) == (b.y <= y)) continue;
            crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        const double x0 = crossings[i], x1 = crossings[i + 1];
        if (!(x1 > x0) || !ink((x0 + x1) * 0.5, y)) continue;
        if (!out.empty() && out.back().second == x0) {
            out.back().second = x1;
        } else {
            out.emplace_back(x0, x1);
        }
    }
}

std::vector<std::uint8_t> SvgShape::inkCoverage(int width, int height, double scale, double tx,
                                                double ty) const {
    return coverageOf(true, width, height, scale, tx, ty);
}

} // namespace Tarn::Carto
