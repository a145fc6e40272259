#include "Tarn/Carto/DistanceField.h"

#include "Tarn/Carto/SvgShape.h"

#include <algorithm>
#include <cmath>

namespace Tarn::Carto {

std::vector<std::uint8_t> DistanceField::Generate(const SvgShape& shape, int width, int height, double scaleX,
                                                  double scaleY, double range) {
    if (width <= 0 || height <= 0) return {};
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4, 0);
    if (range <= 0.0) range = 1.0;
    // Edges in pixel units, y up.
    struct Edge {
        double ax, ay, bx, by, dx, dy, invLength2;
    };
    std::vector<Edge> edges;
    const double top = shape.viewY() + shape.viewHeight();
    for (const SvgShape::Contour& c : shape.contours()) {
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            Edge e;
            e.ax = (c[j].x - shape.viewX()) * scaleX;
            e.ay = (top - c[j].y) * scaleY;
            e.bx = (c[i].x - shape.viewX()) * scaleX;
            e.by = (top - c[i].y) * scaleY;
            e.dx = e.bx - e.ax;
            e.dy = e.by - e.ay;
            const double l2 = e.dx * e.dx + e.dy * e.dy;
            e.invLength2 = l2 > 0.0 ? 1.0 / l2 : 0.0;
            edges.push_back(e);
        }
    }
    for (int y = 0; y < height; ++y) {
        const double py = y + 0.5;
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            double best = 1e300;
            int winding = 0;
            for (const Edge& e : edges) {
                const double t = std::clamp(((px - e.ax) * e.dx + (py - e.ay) * e.dy) * e.invLength2, 0.0, 1.0);
                const double qx = e.ax + t * e.dx - px, qy = e.ay + t * e.dy - py;
                best = std::min(best, qx * qx + qy * qy);
                const double cross = e.dx * (py - e.ay) - (px - e.ax) * e.dy;
                if (e.ay <= py) {
                    if (e.by > py && cross > 0) ++winding;
                } else if (e.by <= py && cross < 0) {
                    --winding;
                }
            }
            const double d = edges.empty() ? -range : std::sqrt(best) * (winding != 0 ? 1.0 : -1.0);
            const double v = std::floor((d / range + 0.5) * 256.0);
            const auto byte = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            std::uint8_t* p = out.data() + (std::size_t(y) * width + x) * 4;
            p[0] = p[1] = p[2] = p[3] = byte;
        }
    }
    return out;
}

} // namespace Tarn::Carto
