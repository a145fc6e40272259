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
    // Edges in pixel units, rows from the top.
    struct Edge {
        double ax, ay, bx, by, dx, dy, invLength2;
    };
    std::vector<Edge> edges;
    for (const SvgShape::Contour& c : shape.contours()) {
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            Edge e;
            e.ax = (c[j].x - shape.viewX()) * scaleX;
            e.ay = (c[j].y - shape.viewY()) * scaleY;
            e.bx = (c[i].x - shape.viewX()) * scaleX;
            e.by = (c[i].y - shape.viewY()) * scaleY;
            e.dx = e.bx - e.ax;
            e.dy = e.by - e.ay;
            const double l2 = e.dx * e.dx + e.dy * e.dy;
            e.invLength2 = l2 > 0.0 ? 1.0 / l2 : 0.0;
            edges.push_back(e);
        }
    }
    // Distances beyond half the range saturate, so edges farther than that are skipped.
    const double reach = range * 0.5 + 1.0;
    std::vector<const Edge*> near;
    std::vector<std::pair<double, int>> crossings;
    for (int y = 0; y < height; ++y) {
        const double py = y + 0.5;
        // The edges that cross this row give the winding number; those within reach of it the distance.
        near.clear();
        crossings.clear();
        for (const Edge& e : edges) {
            if (std::min(e.ay, e.by) - reach <= py && std::max(e.ay, e.by) + reach >= py) near.push_back(&e);
            const bool up = e.ay <= py && e.by > py, down = e.by <= py && e.ay > py;
            if (up || down) crossings.emplace_back(e.ax + (py - e.ay) / (e.by - e.ay) * e.dx, up ? 1 : -1);
        }
        std::sort(crossings.begin(), crossings.end());
        std::size_t next = 0;
        int windingLeft = 0;  // winding of the crossings left of the pixel
        int windingAll = 0;
        for (const auto& c : crossings) windingAll += c.second;
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            while (next < crossings.size() && crossings[next].first < px) windingLeft += crossings[next++].second;
            double best = reach * reach;
            for (const Edge* e : near) {
                const double lx = std::max({std::min(e->ax, e->bx) - px, px - std::max(e->ax, e->bx), 0.0});
                const double ly = std::max({std::min(e->ay, e->by) - py, py - std::max(e->ay, e->by), 0.0});
                if (lx * lx + ly * ly >= best) continue;
                const double t = std::clamp(((px - e->ax) * e->dx + (py - e->ay) * e->dy) * e->invLength2, 0.0, 1.0);
                const double qx = e->ax + t * e->dx - px, qy = e->ay + t * e->dy - py;
                best = std::min(best, qx * qx + qy * qy);
            }
            const bool inside = (windingAll - windingLeft) != 0;
            const double d = std::sqrt(best) * (inside ? 1.0 : -1.0);
            const double v = std::floor((d / range + 0.5) * 256.0);
            const auto byte = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            std::uint8_t* p = out.data() + (std::size_t(y) * width + x) * 4;
            p[0] = p[1] = p[2] = p[3] = byte;
        }
    }
    return out;
}

} // namespace Tarn::Carto
