#include "Tarn/Carto/DistanceField.h"

#include "Tarn/Carto/SvgShape.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <functional>

namespace Tarn::Carto {

namespace {

/// v clamped to [lo, hi] and truncated to an int; NaN gives lo (a conversion of NaN to an int
/// is undefined).
int ClampedInt(double v, double lo, double hi) {
    if (!(v >= lo)) return static_cast<int>(lo);
    return static_cast<int>(v <= hi ? v : hi);
}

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
        const bool left = shape.ink(mx + nx, my + ny), right = shape.ink(mx - nx, my - ny);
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

// Ink on the two sides of an edge at a point of it (t from 0 to 1), a hundredth of a pixel off:
// left, then right.
std::pair<bool, bool> InkBeside(const SvgShape& shape, const Edge& e, double t, double scaleX,
                                double scaleY) {
    const double x = e.ax + t * e.dx, y = e.ay + t * e.dy;
    const double nx = -e.dy * e.invLength * 0.01, ny = e.dx * e.invLength * 0.01;
    return {shape.ink((x + nx) / scaleX + shape.viewX(), (y + ny) / scaleY + shape.viewY()),
            shape.ink((x - nx) / scaleX + shape.viewX(), (y - ny) / scaleY + shape.viewY())};
}

// The part of an edge within `margin` pixels of a field of width x height pixels, or false when
// none of it is (Liang-Barsky: the interval of the edge's parameter that each side of the widened
// rectangle leaves).
bool ClipToField(Edge& e, int width, int height, double margin) {
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-e.dx, e.dx, -e.dy, e.dy};
    const double q[4] = {e.ax + margin, width + margin - e.ax, e.ay + margin,
                         height + margin - e.ay};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (!(t0 < t1)) return false;
    if (t0 == 0.0 && t1 == 1.0) return true;
    const double ax = e.ax, ay = e.ay;
    e.ax = ax + t0 * e.dx;
    e.ay = ay + t0 * e.dy;
    e.bx = ax + t1 * e.dx;
    e.by = ay + t1 * e.dy;
    e.dx = e.bx - e.ax;
    e.dy = e.by - e.ay;
    const double l2 = e.dx * e.dx + e.dy * e.dy;
    if (!(l2 > 0.0)) return false;
    e.invLength2 = 1.0 / l2;
    e.invLength = std::sqrt(e.invLength2);
    return true;
}

// Where layers or contours overlap, edges run inside the fill, and where a clip path, a mask or
// a light shape on a dark one takes ink away, edges run where there is none: those parts bound
// nothing and are left out (in pieces of about a pixel where an edge is partly inside).
std::vector<Edge> BoundaryEdges(const SvgShape& shape, std::vector<Edge> edges,
                                std::size_t contours, double scaleX, double scaleY) {
    const auto boundary = [&](const Edge& e, double t) {
        const auto [left, right] = InkBeside(shape, e, t, scaleX, scaleY);
        return left != right;
    };
    if (contours < 2 && shape.inkIsOutline()) return edges;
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
        // Edges far beyond any int (a view box of almost no size scales the drawing up without
        // bound) are cut into the most pieces, as NaN lengths are.
        const double length = 1.0 / e.invLength;
        const int pieces = length < 1024.0 ? std::max(1, int(std::ceil(length))) : 1024;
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

// Where the ink is not the outline, a contour may bound ink on one stretch and a hole on the
// next (a clip path over a shape, a light shape over a dark one's edge): each kept edge is
// turned so that the ink lies on its left.
void OrientEdges(const SvgShape& shape, std::vector<Edge>& edges, double scaleX, double scaleY) {
    for (Edge& e : edges) {
        const auto [left, right] = InkBeside(shape, e, 0.5, scaleX, scaleY);
        if (left || !right) continue;
        std::swap(e.ax, e.bx);
        std::swap(e.ay, e.by);
        e.dx = -e.dx;
        e.dy = -e.dy;
    }
}

float MedianOf(float r, float g, float b) noexcept {
    return std::max(std::min(r, g), std::min(std::max(r, g), b));
}

// How obliquely a pixel sees an edge past its ends (0 when it faces the edge).
double Oblique(const Edge& e, double px, double py) noexcept {
    const double t = std::clamp(((px - e.ax) * e.dx + (py - e.ay) * e.dy) * e.invLength2, 0.0, 1.0);
    const double qx = e.ax + t * e.dx - px, qy = e.ay + t * e.dy - py;
    const double d = std::sqrt(qx * qx + qy * qy);
    return d > 0.0 ? std::fabs((qx * e.dx + qy * e.dy) * e.invLength / d) : 0.0;
}

} // namespace

float DistanceField::Median(float r, float g, float b) noexcept { return MedianOf(r, g, b); }

std::vector<std::uint8_t> DistanceField::Generate(const SvgShape& shape, int width, int height,
                                                  double scaleX, double scaleY, double range) {
    if (width <= 0 || height <= 0) return {};
    if (range <= 0.0) range = 1.0;
    // Edges in pixel units, rows from the top.
    std::vector<Edge> edges;
    std::vector<const SvgShape::Contour*> contours;
    shape.inkContours(contours);
    // Distances beyond half the range saturate, so edges farther than that are skipped.
    const double reach = range * 0.5 + 1.0;
    const double reach2 = reach * reach;
    // No pixel sees the parts of edges beyond reach of the field: they are cut off before the
    // edges are sorted out, and contours none of whose edges come near are passed over, so a
    // drawing far larger than its field (a stroke many times as wide as the icon) costs no more
    // than one of the field's size. An edge within the field is kept whole.
    const double margin = reach + 1.0;
    const auto toPixels = [&](const Point& a, const Point& b) {
        Edge e;
        e.ax = (a.x - shape.viewX()) * scaleX;
        e.ay = (a.y - shape.viewY()) * scaleY;
        e.bx = (b.x - shape.viewX()) * scaleX;
        e.by = (b.y - shape.viewY()) * scaleY;
        e.dx = e.bx - e.ax;
        e.dy = e.by - e.ay;
        e.invLength2 = 1.0;
        e.invLength = 1.0;
        e.colour = kWhite;
        return e;
    };
    const auto nearField = [&](const SvgShape::Contour& c) {
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            Edge e = toPixels(c[j], c[i]);
            if (ClipToField(e, width, height, margin)) return true;
        }
        return false;
    };
    for (const SvgShape::Contour* contour : contours) {
        if (contour->empty() || !nearField(*contour)) continue;
        const std::vector<Point> c = OrientedContour(shape, *contour);
        const std::size_t first = edges.size();
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            Edge e = toPixels(c[j], c[i]);
            const double l2 = e.dx * e.dx + e.dy * e.dy;
            if (l2 <= 0.0) continue;
            e.invLength2 = 1.0 / l2;
            e.invLength = std::sqrt(e.invLength2);
            edges.push_back(e);
        }
        if (edges.size() > first) ColourContour(edges.data() + first, edges.size() - first);
    }
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [&](Edge& e) { return !ClipToField(e, width, height, margin); }),
                edges.end());
    edges = BoundaryEdges(shape, std::move(edges), contours.size(), scaleX, scaleY);
    if (!shape.inkIsOutline()) OrientEdges(shape, edges, scaleX, scaleY);

    const std::size_t count = std::size_t(width) * height;
    // Every texel is written before it is read. Fields of icon size reuse this thread's buffer,
    // as fresh large blocks cost a page fault for every few texels.
    thread_local std::vector<std::array<float, 4>> scratch;
    std::vector<std::array<float, 4>> own;
    std::vector<std::array<float, 4>>& buffer = count <= kScratchTexels ? scratch : own;
    if (buffer.size() < count) buffer.resize(count);
    std::array<float, 4>* const field = buffer.data();
    // Per pixel of the current row and channel (the true distance at index 3): the nearest edge
    // so far and its squared distance. Each edge within reach of the row visits only the pixels
    // of the row within reach of it, in the order of the edges.
    struct Nearest {
        double d2[4];
        std::int32_t edge[4];
    };
    thread_local std::vector<Nearest> row;
    if (row.size() < std::size_t(width)) row.resize(std::size_t(width));
    std::vector<std::uint32_t> near;
    std::vector<std::pair<double, double>> spans;
    // Whether all four channels of a texel lie clearly inside (1) or outside (-1), else 0.
    std::vector<std::int8_t> side(count);
    for (int y = 0; y < height; ++y) {
        const double py = y + 0.5;
        // The shape's stretches on this row say inside or out; the edges within reach of it
        // give the distances.
        near.clear();
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const Edge& e = edges[i];
            if (std::min(e.ay, e.by) - reach <= py && std::max(e.ay, e.by) + reach >= py)
                near.push_back(std::uint32_t(i));
        }
        shape.inkSpans(py / scaleY + shape.viewY(), spans);
        for (auto& [x0, x1] : spans) {
            x0 = (x0 - shape.viewX()) * scaleX;
            x1 = (x1 - shape.viewX()) * scaleX;
        }
        for (int x = 0; x < width; ++x) {
            Nearest& n = row[std::size_t(x)];
            for (int c = 0; c < 4; ++c) {
                n.d2[c] = reach2;
                n.edge[c] = -1;
            }
        }
        for (const std::uint32_t i : near) {
            const Edge& e = edges[i];
            // The part of the edge within reach of the row's line, widened by reach: no pixel
            // outside it is nearer to the edge than reach.
            double t0 = 0.0, t1 = 1.0;
            if (e.dy != 0.0) {
                t0 = (py - reach - e.ay) / e.dy;
                t1 = (py + reach - e.ay) / e.dy;
                if (t0 > t1) std::swap(t0, t1);
                t0 = std::max(t0, 0.0);
                t1 = std::min(t1, 1.0);
                if (t0 > t1) continue;
            }
            const double xa = e.ax + t0 * e.dx, xb = e.ax + t1 * e.dx;
            const int first =
                    ClampedInt(std::floor(std::min(xa, xb) - reach - 0.5), 0.0, double(width));
            const int last =
                    ClampedInt(std::ceil(std::max(xa, xb) + reach - 0.5), -1.0, double(width - 1));
            const std::uint8_t colour = e.colour;
            for (int x = first; x <= last; ++x) {
                const double px = x + 0.5;
                const double t = std::clamp(
                        ((px - e.ax) * e.dx + (py - e.ay) * e.dy) * e.invLength2, 0.0, 1.0);
                const double qx = e.ax + t * e.dx - px, qy = e.ay + t * e.dy - py;
                const double d2 = qx * qx + qy * qy;
                Nearest& n = row[std::size_t(x)];
                // Farther than every nearest edge of the edge's channels: nothing to do.
                const double farthest = std::max({n.d2[3], (colour & kRed) ? n.d2[0] : 0.0,
                                                  (colour & kGreen) ? n.d2[1] : 0.0,
                                                  (colour & kBlue) ? n.d2[2] : 0.0});
                if (d2 > farthest) continue;
                for (int c = 0; c < 4; ++c) {
                    if (c < 3 && !(colour & (1 << c))) continue;
                    if (d2 > n.d2[c]) continue;
                    // Ties (at the point two edges share) go to the edge the pixel faces most
                    // squarely, else to the first.
                    if (d2 == n.d2[c] &&
                        (n.edge[c] < 0 ||
                         Oblique(e, px, py) >= Oblique(edges[std::size_t(n.edge[c])], px, py))) {
                        continue;
                    }
                    n.d2[c] = d2;
                    n.edge[c] = std::int32_t(i);
                }
            }
        }
        std::size_t next = 0;
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            while (next < spans.size() && spans[next].second <= px) ++next;
            const bool in = next < spans.size() && spans[next].first <= px;
            const Nearest& n = row[std::size_t(x)];
            std::array<float, 4>& out = field[std::size_t(y) * width + x];
            const float saturated = static_cast<float>(in ? reach : -reach);
            for (int c = 0; c < 3; ++c) {
                // The signed distance to the edge's line: its pseudo-distance past the ends.
                if (n.edge[c] < 0) {
                    out[c] = saturated;
                    continue;
                }
                const Edge& e = edges[std::size_t(n.edge[c])];
                out[c] =
                        static_cast<float>((e.dx * (py - e.ay) - e.dy * (px - e.ax)) * e.invLength);
            }
            out[3] = n.edge[3] >= 0 ? static_cast<float>(std::sqrt(n.d2[3]) * (in ? 1.0 : -1.0))
                                    : saturated;
            // The fill rule has the last word on the side: a median on the wrong side turns over.
            const float m = MedianOf(out[0], out[1], out[2]);
            if ((m > 0.0f) != in && m != 0.0f) {
                for (int c = 0; c < 3; ++c) out[c] = -out[c];
            }
            const float low = std::min({out[0], out[1], out[2], out[3]});
            const float high = std::max({out[0], out[1], out[2], out[3]});
            side[std::size_t(y) * width + x] = low >= FLT_MIN ? 1 : high <= -FLT_MIN ? -1 : 0;
        }
    }

    // Texels whose channels, interpolated with a neighbour's, put the median on another side
    // than the true distance clearly says make stray dots and streaks when magnified: they keep
    // their median in all three channels. Near the outline (a pixel) the channels are trusted,
    // so corners stay sharp.
    // Two texels whose four channels all lie clearly on one side (see side above), the same for
    // both, cannot disagree between them: only the others are checked.
    std::vector<std::uint8_t> flatten(count, 0);
    const auto check = [&](std::size_t a, std::size_t b) {
        if (side[a] != 0 && side[a] == side[b]) return;
        const std::array<float, 4>& p = field[a];
        const std::array<float, 4>& q = field[b];
        const float trueMid = (p[3] + q[3]) * 0.5f;
        if (std::fabs(trueMid) < 1.0f) return;
        const float mid =
                MedianOf((p[0] + q[0]) * 0.5f, (p[1] + q[1]) * 0.5f, (p[2] + q[2]) * 0.5f);
        if ((mid > 0.0f) != (trueMid > 0.0f)) flatten[a] = flatten[b] = 1;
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

    for (std::size_t i = 0; i < count; ++i) {
        std::array<float, 4>& f = field[i];
        if (flatten[i]) f[0] = f[1] = f[2] = MedianOf(f[0], f[1], f[2]);
    }
    std::vector<std::uint8_t> bytes(count * 4);
    const double toByte = 256.0 / range;
    const float* const values = field[0].data();
    for (std::size_t k = 0; k < count * 4; ++k) {
        // floor(v) clamped to [0, 255]; between the two, truncation is the floor.
        bytes[k] = static_cast<std::uint8_t>(
                ClampedInt(double(values[k]) * toByte + 128.0, 0.0, 255.0));
    }
    return bytes;
}

} // namespace Tarn::Carto
