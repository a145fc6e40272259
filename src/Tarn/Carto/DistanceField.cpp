#include "Tarn/Carto/DistanceField.h"

#include "Tarn/Carto/SvgShape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace Tarn::Carto {

namespace {

// Channel masks of an edge's colour.
constexpr std::uint8_t kRed = 1, kGreen = 2, kBlue = 4;
constexpr std::uint8_t kWhite = kRed | kGreen | kBlue;
constexpr std::uint8_t kYellow = kRed | kGreen, kCyan = kGreen | kBlue, kMagenta = kRed | kBlue;

// Texels of the largest field kept for the next (512 x 512, 4 MiB).
constexpr std::size_t kScratchTexels = 512 * 512;

// Two directions meet at a corner when they turn by more than about 8 degrees (sin 3.0) or
// turn back.

constexpr double kCornerCross = 0.14112000805986721; // sin(3.0)

struct Edge {
    double ax, ay, bx, by, dx, dy, invLength, invLength2;
    std::uint8_t colour;
};

using Point = SvgShape::Point;

// The points of a contour without repeats (closing point included), oriented so that the fill
// lies left of every edge in the sense of the cross product below (positive side).
std::vector<Point> OrientedContour(const SvgShape& shape, const SvgShape::Contour& c) {
    std::vector<Point> points;
    points.reserve(c.size());
    for (const Point& p : c) {
        if (points.empty() || p.x != points.back().x || p.y != points.back().y) points.push_back(p);
    }
    while (points.size() > 1 && points.front().x == points.back().x &&
           points.front().y == points.back().y) {
        points.pop_back();
    }
    if (points.size() < 3) return {};
    // The side the fill takes of the longest edges decides; an edge with the fill on both
    // sides (or none) cannot tell, and a contour none can tell about stays as drawn.
    std::vector<std::pair<double, std::size_t>> lengths;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const double dx = points[i].x - points[j].x, dy = points[i].y - points[j].y;
        lengths.emplace_back(dx * dx + dy * dy, i);
    }
    const std::size_t tries = std::min<std::size_t>(8, lengths.size());
    std::partial_sort(lengths.begin(), lengths.begin() + tries, lengths.end(), std::greater<>());
    const double eps = 1e-4 * std::max(shape.viewWidth(), shape.viewHeight());
    for (std::size_t k = 0; k < tries; ++k) {
        const std::size_t i = lengths[k].second;
        const Point& b = points[i];
        const Point& a = points[i == 0 ? points.size() - 1 : i - 1];
        const double length = std::sqrt(lengths[k].first);
        const double nx = -(b.y - a.y) / length * eps, ny = (b.x - a.x) / length * eps;
        const double mx = (a.x + b.x) * 0.5, my = (a.y + b.y) * 0.5;
        const bool left = shape.inside(mx + nx, my + ny), right = shape.inside(mx - nx, my - ny);
        if (left == right) continue;
        if (right) std::reverse(points.begin(), points.end());
        break;
    }
    return points;
}

// Colours the edges of one contour (edge i runs from point i - 1 to point i): between two
// corners one colour, changing at every corner so that the edges at a corner share one
// channel; a contour without corners is white, one with a single corner is split in three.
void ColourContour(Edge* edges, std::size_t n) {
    std::vector<std::size_t> corners;
    for (std::size_t i = 0; i < n; ++i) {
        const Edge& p = edges[i == 0 ? n - 1 : i - 1];
        const Edge& e = edges[i];
        const double ux = p.dx * p.invLength, uy = p.dy * p.invLength;
        const double vx = e.dx * e.invLength, vy = e.dy * e.invLength;
        if (ux * vx + uy * vy <= 0.0 || std::fabs(ux * vy - uy * vx) > kCornerCross)
            corners.push_back(i);
    }
    if (corners.empty()) {
        for (std::size_t i = 0; i < n; ++i) edges[i].colour = kWhite;
        return;
    }
    if (corners.size() == 1) {
        const std::uint8_t colours[3] = {kMagenta, kWhite, kYellow};
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t third = std::min<std::size_t>(2, 3 * i / n);
            edges[(corners[0] + i) % n].colour = colours[third];
        }
        return;
    }
    const std::uint8_t palette[3] = {kCyan, kMagenta, kYellow};
    const std::size_t spans = corners.size();
    for (std::size_t s = 0; s < spans; ++s) {
        std::uint8_t colour = palette[s % 3];
        // The last span meets the first: it must differ from both.
        if (s == spans - 1 && s % 3 == 0) colour = palette[1];
        const std::size_t end = corners[(s + 1) % spans];
        for (std::size_t i = corners[s]; i != end; i = (i + 1) % n) edges[i].colour = colour;
    }
}

// Where layers or contours overlap, edges run inside the fill: those parts bound nothing and
// are left out (in pieces of about a pixel where an edge is partly inside).
std::vector<Edge> BoundaryEdges(const SvgShape& shape, std::vector<Edge> edges, double scaleX,
                                double scaleY) {
    const auto boundary = [&](const Edge& e, double t) {
        const double x = e.ax + t * e.dx, y = e.ay + t * e.dy;
        const double nx = -e.dy * e.invLength * 0.01,
                     ny = e.dx * e.invLength * 0.01; // a hundredth of a pixel
        return shape.inside((x + nx) / scaleX + shape.viewX(), (y + ny) / scaleY + shape.viewY()) !=
               shape.inside((x - nx) / scaleX + shape.viewX(), (y - ny) / scaleY + shape.viewY());
    };
    if (shape.contours().size() < 2) return edges;
    std::vector<Edge> out;
    out.reserve(edges.size());
    for (const Edge& e : edges) {
        int onBoundary = 0;
        constexpr int kProbes = 5;
        for (int k = 0; k < kProbes; ++k) onBoundary += boundary(e, (k + 0.5) / kProbes);
        if (onBoundary == kProbes) {
            out.push_back(e);
            continue;
        }
        if (onBoundary == 0 && 1.0 / e.invLength <= kProbes) continue;
        const int pieces = std::clamp(int(std::ceil(1.0 / e.invLength)), 1, 1024);
        for (int k = 0; k < pieces; ++k) {
            const double t0 = double(k) / pieces, t1 = double(k + 1) / pieces;
            if (!boundary(e, (t0 + t1) * 0.5)) continue;
            // Runs of kept pieces become one edge.
            if (!out.empty() && k > 0 && out.back().bx == e.ax + t0 * e.dx &&
                out.back().by == e.ay + t0 * e.dy && out.back().colour == e.colour) {
                Edge& last = out.back();
                last.bx = e.ax + t1 * e.dx;
                last.by = e.ay + t1 * e.dy;
            } else {
                Edge piece = e;
                piece.ax = e.ax + t0 * e.dx;
                piece.ay = e.ay + t0 * e.dy;
                piece.bx = e.ax + t1 * e.dx;
                piece.by = e.ay + t1 * e.dy;
                out.push_back(piece);
            }
            Edge& last = out.back();
            last.dx = last.bx - last.ax;
            last.dy = last.by - last.ay;
            last.invLength2 = 1.0 / (last.dx * last.dx + last.dy * last.dy);
            last.invLength = std::sqrt(last.invLength2);
        }
    }
    return out;
}

} // namespace

float DistanceField::Median(float r, float g, float b) noexcept {
    return std::max(std::min(r, g), std::min(std::max(r, g), b));
}

std::vector<std::uint8_t> DistanceField::Generate(const SvgShape& shape, int width, int height,
                                                  double scaleX, double scaleY, double range) {
    if (width <= 0 || height <= 0) return {};
    if (range <= 0.0) range = 1.0;
    // Edges in pixel units, rows from the top.
    std::vector<Edge> edges;
    for (const SvgShape::Contour& contour : shape.contours()) {
        const std::vector<Point> c = OrientedContour(shape, contour);
        const std::size_t first = edges.size();
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            Edge e;
            e.ax = (c[j].x - shape.viewX()) * scaleX;
            e.ay = (c[j].y - shape.viewY()) * scaleY;
            e.bx = (c[i].x - shape.viewX()) * scaleX;
            e.by = (c[i].y - shape.viewY()) * scaleY;
            e.dx = e.bx - e.ax;
            e.dy = e.by - e.ay;
            const double l2 = e.dx * e.dx + e.dy * e.dy;
            if (l2 <= 0.0) continue;
            e.invLength2 = 1.0 / l2;
            e.invLength = std::sqrt(e.invLength2);
            e.colour = kWhite;
            edges.push_back(e);
        }
        if (edges.size() > first) ColourContour(edges.data() + first, edges.size() - first);
    }
    edges = BoundaryEdges(shape, std::move(edges), scaleX, scaleY);

    // Distances beyond half the range saturate, so edges farther than that are skipped.
    const double reach = range * 0.5 + 1.0;
    const std::size_t count = std::size_t(width) * height;
    // Every texel is written before it is read. Fields of icon size reuse this thread's buffer,
    // as fresh large blocks cost a page fault for every few texels.
    thread_local std::vector<std::array<float, 4>> scratch;
    std::vector<std::array<float, 4>> own;
    std::vector<std::array<float, 4>>& buffer = count <= kScratchTexels ? scratch : own;
    if (buffer.size() < count) buffer.resize(count);
    std::array<float, 4>* const field = buffer.data();
    std::vector<const Edge*> near, block;
    constexpr int kBlock = 8; // pixels of a row that share one list of edges within reach
    std::vector<std::pair<double, double>> spans;
    const Edge* previous[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int y = 0; y < height; ++y) {
        const double py = y + 0.5;
        // The shape's stretches on this row say inside or out; the edges within reach of it
        // give the distances.
        near.clear();
        for (const Edge& e : edges) {
            if (std::min(e.ay, e.by) - reach <= py && std::max(e.ay, e.by) + reach >= py)
                near.push_back(&e);
        }
        shape.spans(py / scaleY + shape.viewY(), spans);
        for (auto& [x0, x1] : spans) {
            x0 = (x0 - shape.viewX()) * scaleX;
            x1 = (x1 - shape.viewX()) * scaleX;
        }
        std::size_t next = 0;
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            if (x % kBlock == 0) {
                block.clear();
                for (const Edge* e : near) {
                    if (std::min(e->ax, e->bx) - reach <= x + kBlock &&
                        std::max(e->ax, e->bx) + reach >= x) {
                        block.push_back(e);
                    }
                }
            }
            while (next < spans.size() && spans[next].second <= px) ++next;
            const bool in = next < spans.size() && spans[next].first <= px;
            const std::size_t index = std::size_t(y) * width + x;
            if (block.empty()) {
                field[index].fill(static_cast<float>(in ? reach : -reach));
                continue;
            }
            // Per channel (and for the true distance, index 3): the nearest edge.
            double best[4] = {reach * reach, reach * reach, reach * reach, reach * reach};
            const Edge* nearest[4] = {nullptr, nullptr, nullptr, nullptr};
            // How obliquely the pixel sees an edge past its ends (0 when it faces the edge).
            const auto oblique = [px, py](const Edge* e) {
                const double t = std::clamp(
                        ((px - e->ax) * e->dx + (py - e->ay) * e->dy) * e->invLength2, 0.0, 1.0);
                const double qx = e->ax + t * e->dx - px, qy = e->ay + t * e->dy - py;
                const double d = std::sqrt(qx * qx + qy * qy);
                return d > 0.0 ? std::fabs((qx * e->dx + qy * e->dy) * e->invLength / d) : 0.0;
            };
            // The previous pixel's nearest edges are near this one too: starting from them, most
            // edges are ruled out by their bounding boxes alone.
            for (int c = 0; c < 4; ++c) {
                const Edge* e = previous[c];
                if (!e) continue;
                const double t = std::clamp(
                        ((px - e->ax) * e->dx + (py - e->ay) * e->dy) * e->invLength2, 0.0, 1.0);
                const double qx = e->ax + t * e->dx - px, qy = e->ay + t * e->dy - py;
                const double d2 = qx * qx + qy * qy;
                if (d2 < best[c]) {
                    best[c] = d2;
                    nearest[c] = e;
                }
            }
            for (const Edge* e : block) {
                const double bound = std::max({best[3], (e->colour & kRed) ? best[0] : 0.0,
                                               (e->colour & kGreen) ? best[1] : 0.0,
                                               (e->colour & kBlue) ? best[2] : 0.0});
                const double lx =
                        std::max({std::min(e->ax, e->bx) - px, px - std::max(e->ax, e->bx), 0.0});
                const double ly =
                        std::max({std::min(e->ay, e->by) - py, py - std::max(e->ay, e->by), 0.0});
                if (lx * lx + ly * ly > bound) continue;
                const double t = std::clamp(
                        ((px - e->ax) * e->dx + (py - e->ay) * e->dy) * e->invLength2, 0.0, 1.0);
                const double qx = e->ax + t * e->dx - px, qy = e->ay + t * e->dy - py;
                const double d2 = qx * qx + qy * qy;
                for (int c = 0; c < 4; ++c) {
                    if (c < 3 && !(e->colour & (1 << c))) continue;
                    // Ties (at the point two edges share) go to the edge the pixel faces most squarely.
                    if (d2 < best[c] || (d2 == best[c] && nearest[c] && nearest[c] != e &&
                                         oblique(e) < oblique(nearest[c]))) {
                        best[c] = d2;
                        nearest[c] = e;
                    }
                }
            }
            std::copy(nearest, nearest + 4, previous);
            std::array<float, 4>& out = field[index];
            const float saturated = static_cast<float>(in ? reach : -reach);
            for (int c = 0; c < 3; ++c) {
                const Edge* e = nearest[c];
                // The signed distance to the edge's line: its pseudo-distance past the ends.
                out[c] = e ? static_cast<float>((e->dx * (py - e->ay) - e->dy * (px - e->ax)) *
                                                e->invLength)
                           : saturated;
            }
            out[3] = nearest[3] ? static_cast<float>(std::sqrt(best[3]) * (in ? 1.0 : -1.0))
                                : saturated;
            // The fill rule has the last word on the side: a median on the wrong side turns over.
            const float m = Median(out[0], out[1], out[2]);
            if ((m > 0.0f) != in && m != 0.0f) {
                for (int c = 0; c < 3; ++c) out[c] = -out[c];
            }
        }
    }

    // Texels whose channels, interpolated with a neighbour's, put the median on another side
    // than the true distance clearly says make stray dots and streaks when magnified: they keep
    // their median in all three channels. Near the outline (a pixel) the channels are trusted,
    // so corners stay sharp.
    std::vector<bool> flatten(count, false);
    const auto check = [&](std::size_t a, std::size_t b) {
        const std::array<float, 4>& p = field[a];
        const std::array<float, 4>& q = field[b];
        const float trueMid = (p[3] + q[3]) * 0.5f;
        if (std::fabs(trueMid) < 1.0f) return;
        const float mid = Median((p[0] + q[0]) * 0.5f, (p[1] + q[1]) * 0.5f, (p[2] + q[2]) * 0.5f);
        if ((mid > 0.0f) != (trueMid > 0.0f)) flatten[a] = flatten[b] = true;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            if (x + 1 < width) check(i, i + 1);
            if (y + 1 < height) check(i, i + width);
            if (x + 1 < width && y + 1 < height) check(i, i + width + 1);
            if (x > 0 && y + 1 < height) check(i, i + width - 1);
        }
    }

    std::vector<std::uint8_t> bytes(count * 4);
    const double toByte = 256.0 / range;
    for (std::size_t i = 0; i < count; ++i) {
        std::array<float, 4>& f = field[i];
        if (flatten[i]) f[0] = f[1] = f[2] = Median(f[0], f[1], f[2]);
        for (int c = 0; c < 4; ++c) {
            const double v = std::floor(f[c] * toByte + 128.0);
            bytes[i * 4 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return bytes;
}

} // namespace Tarn::Carto
