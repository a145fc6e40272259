#include "Tarn/Core/PolygonTriangulator.h"
#include "Tarn/Core/TriangulationReport.h"
#include "Tarn/Core/TriangulationSubject.h"

#include "Core/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Tarn::PolygonTriangulator;
using Tarn::RingRange;

namespace {

using Ring = std::vector<std::pair<double, double>>;

// 2-D point of a vertex as the triangulator sees it in a plane mode.
std::pair<double, double> planar(const std::vector<double>& v, size_t i, uint32_t width,
                                 uint8_t plane) {
    const double* p = v.data() + i * width;
    if (width == 2 || plane == PolygonTriangulator::PlaneXY) {
        return {p[0], p[1]};
    }
    if (plane == PolygonTriangulator::PlaneXZ) {
        return {p[0], -p[2]};
    }
    return {-p[2], p[1]};
}

double signedArea(const std::vector<double>& v, RingRange ring, uint32_t width, uint8_t plane) {
    // Relative to the first vertex: rings far from the origin keep their area.
    const auto [ox, oy] = planar(v, ring.start, width, plane);
    double area = 0.0;
    for (uint64_t k = 0; k < ring.count; ++k) {
        const auto [x0, y0] = planar(v, ring.start + k, width, plane);
        const auto [x1, y1] = planar(v, ring.start + (k + 1) % ring.count, width, plane);
        area += (x0 - ox) * (y1 - oy) - (x1 - ox) * (y0 - oy);
    }
    return area / 2.0;
}

// Vertices of rings given in the plane, lifted into 3-D so that the plane mode maps them back.
std::vector<double> lift(const std::vector<Ring>& rings, uint32_t width, uint8_t plane,
                         std::vector<RingRange>& ranges) {
    std::vector<double> v;
    ranges.clear();
    for (const Ring& ring : rings) {
        ranges.push_back({v.size() / width, ring.size()});
        for (auto [x, y] : ring) {
            if (width == 2) {
                v.insert(v.end(), {x, y});
                continue;
            }
            double p[4] = {0.0, 0.0, 0.0, 1.0};
            if (plane == PolygonTriangulator::PlaneXZ) {
                p[0] = x, p[2] = -y, p[1] = 5.0;
            } else if (plane == PolygonTriangulator::PlaneXY) {
                p[0] = x, p[1] = y, p[2] = 5.0;
            } else {
                p[2] = -x, p[1] = y, p[0] = 5.0;
            }
            v.insert(v.end(), p, p + width);
        }
    }
    return v;
}

// Whether the point lies inside the ring (crossing count of a ray towards +x).
bool insideRing(const std::vector<double>& v, RingRange ring, uint32_t width, uint8_t plane,
                double x, double y) {
    bool in = false;
    for (uint64_t i = 0, j = ring.count - 1; i < ring.count; j = i++) {
        const auto [xi, yi] = planar(v, ring.start + i, width, plane);
        const auto [xj, yj] = planar(v, ring.start + j, width, plane);
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            in = !in;
        }
    }
    return in;
}

// Checks that the triangles cover exactly the area of the outer ring minus its holes, that none
// is turned over (which would let two triangles overlap) or has no area, that every index lies
// in a ring, and that the triangles lie where the region is: the area of triangles whose centre
// is outside the outer ring or inside a hole stays at rounding level (a covered hole with a gap
// of the same area elsewhere keeps the sum right).
void expectCovers(const PolygonTriangulator& t, const std::vector<double>& v, uint32_t width,
                  const std::vector<RingRange>& rings) {
    ASSERT_EQ(t.indices.size() % 3, 0u);
    double expected = std::abs(signedArea(v, rings[0], width, t.plane));
    for (size_t r = 1; r < rings.size(); ++r) {
        expected -= std::abs(signedArea(v, rings[r], width, t.plane));
    }
    double sum = 0.0;
    double misplaced = 0.0;
    size_t flat[2] = {0, 0};
    for (size_t i = 0; i < t.indices.size(); i += 3) {
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t index = t.indices[i + k];
            bool inRing = false;
            for (const RingRange& ring : rings) {
                inRing = inRing || (index >= ring.start && index < ring.start + ring.count);
            }
            ASSERT_TRUE(inRing) << "index " << index;
        }
        const auto [ax, ay] = planar(v, t.indices[i], width, t.plane);
        const auto [bx, by] = planar(v, t.indices[i + 1], width, t.plane);
        const auto [cx, cy] = planar(v, t.indices[i + 2], width, t.plane);
        const double area = ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2.0;
        ASSERT_GE(area, -1e-12 * expected) << "triangle " << i / 3 << " is turned over";
        ++flat[area == 0.0 ? 1 : 0];
        sum += area;
        const double mx = (ax + bx + cx) / 3.0;
        const double my = (ay + by + cy) / 3.0;
        bool inRegion = insideRing(v, rings[0], width, t.plane, mx, my);
        for (size_t r = 1; r < rings.size() && inRegion; ++r) {
            inRegion = !insideRing(v, rings[r], width, t.plane, mx, my);
        }
        if (!inRegion) {
            misplaced += std::abs(area);
        }
    }
    EXPECT_NEAR(sum, expected, 1e-9 * expected);
    EXPECT_LE(misplaced, 1e-9 * expected) << "triangles outside the region";
    // A triangle without area draws nothing and, on a ring, closes over a stretch that has none.
    EXPECT_EQ(flat[1], 0u) << "of " << flat[0] + flat[1] << " triangles have no area";
}

Ring square(double x0, double y0, double side, bool ccw = true) {
    Ring r{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (!ccw) {
        std::reverse(r.begin(), r.end());
    }
    return r;
}

} // namespace

TEST(PolygonTriangulator, CoversThePolygonAreaExactly) {
    struct Case {
        const char* name;
        std::vector<Ring> rings;
    };
    const Ring comb{{0, 0},  {10, 0}, {10, 10}, {8, 10}, {8, 2},  {6, 2},
                    {6, 10}, {4, 10}, {4, 2},   {2, 2},  {2, 10}, {0, 10}};
    Ring circle;
    for (int i = 0; i < 200; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 200;
        circle.push_back(
                {std::cos(a) * (1.0 + 0.1 * (i % 3)), std::sin(a) * (1.0 + 0.1 * (i % 3))});
    }
    // Rings on a grid of 0.05 steps: the products carry rounding, so vertices that lie on a
    // hole's bridge or at the end of the edge its ray meets are off by one rounding step.
    const auto grid = [](std::vector<std::pair<int, int>> steps) {
        Ring ring;
        for (auto [i, j] : steps) {
            ring.push_back({i * 0.05, j * 0.05});
        }
        return ring;
    };
    const std::vector<Case> cases = {
            {"convex square", {square(0, 0, 10)}},
            {"convex, given clockwise", {square(0, 0, 10, false)}},
            {"concave comb", {comb}},
            {"L shape", {{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}}},
            {"square with a hole", {square(0, 0, 10), square(3, 3, 4, false)}},
            {"hole given counter-clockwise", {square(0, 0, 10), square(3, 3, 4, true)}},
            {"three holes", {square(0, 0, 12), square(1, 1, 2), square(5, 5, 2), square(8, 1, 3)}},
            {"hole touching an outer vertex", {square(0, 0, 10), {{0, 0}, {3, 2}, {2, 3}}}},
            {"hole with an edge on the outer edge", {square(0, 0, 10), square(0, 3, 2)}},
            {"hole vertex on an outer edge", {square(0, 0, 10), {{0, 5}, {3, 4}, {3, 6}}}},
            {"two holes touching each other", {square(0, 0, 10), square(2, 2, 3), square(5, 5, 3)}},
            {"collinear runs",
             {{{0, 0},
               {1, 0},
               {2, 0},
               {3, 0},
               {3, 1},
               {3, 2},
               {3, 3},
               {2, 3},
               {1, 3},
               {0, 3},
               {0, 2},
               {0, 1}}}},
            {"duplicated points",
             {{{0, 0}, {0, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 4}}}},
            {"collinear spike", {{{0, 0}, {4, 0}, {4, 2}, {6, 2}, {4, 2}, {4, 4}, {0, 4}}}},
            {"pinched ring", {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}}},
            {"many-vertex wavy ring", {circle}},
            {"wavy ring with holes", {circle, square(-0.2, -0.2, 0.1), square(0.3, 0.1, 0.2)}},
            {"bridge passing a corner of a joined hole",
             {grid({{18, 0}, {4, 14}, {-10, 7}, {-16, -12}, {4, -13}}),
              grid({{-5, -4},
                    {-5, -5},
                    {-6, -5},
                    {-7, -5},
                    {-7, -4},
                    {-7, -4},
                    {-7, -3},
                    {-6, -3},
                    {-5, -3}}),
              grid({{0, 2}, {-1, 1}, {-2, 1}, {-3, 1}, {-3, 3}, {-2, 3}, {-1, 3}})}},
            {"holes meeting at one point, joined there in turn",
             {{{4, 6},
               {0, 4},
               {-2, 7},
               {-4, 3},
               {-3, 1},
               {-5, -3},
               {-3, -4},
               {3, -6},
               {6, -3},
               {6, 4}},
              {{5, 5}, {5, 4}, {0, 0}},
              {{0, 0}, {5, -3}, {4, -3}}}},
            {"hole sharing an outer edge away from its bridge",
             {{{-2, -5},
               {3, -6},
               {3, -2},
               {4, -1},
               {6, 2},
               {1, 4},
               {0, 4},
               {-4, 5},
               {-3, 2},
               {-5, -2}},
              {{6, 2}, {4, -1}, {1, 0}},
              {{2, 1}, {0, 0}, {6, 2}},
              {{-2, 3}, {0, 1}, {0, 0}},
              {{3, -2}, {0, 0}, {3, -1}},
              {{2, -4}, {0, -4}, {-2, -5}},
              {{-2, 0}, {-5, -2}, {-1, 0}}}},
            {"holes sharing an edge in line with a bridge",
             {{{-3, 0}, {-2, -2}, {2, -2}, {3, 0}, {-2, 3}},
              {{3, 0}, {0, 0}, {0, 1}},
              {{3, 0}, {2, -2}, {0, 0}}}},
            {"hole vertex on a level edge of a joined hole",
             {{{-1, 2}, {-4, 1}, {-3, 0}, {1, -3}, {2, -3}, {2, 0}},
              {{2, -1}, {1, 0}, {2, -3}},
              {{2, 0}, {-1, 2}, {0, 0}}}},
            {"holes touching the ring and each other away from their bridges",
             {{{-3, 1}, {-3, 0}, {-2, -2}, {2, -2}, {2, -1}, {3, 0}, {1, 2}, {-1, 3}},
              {{0, 0}, {-1, 2}, {-2, 2}},
              {{-1, -2}, {-2, -2}, {0, 0}},
              {{2, -1}, {2, 0}, {1, 0}}}},
            {"ray meeting a joined hole at its vertex",
             {grid({{15, 0}, {0, 17}, {-19, 0}, {0, -14}}), grid({{-4, -4}, {-7, -5}, {-7, -3}}),
              grid({{-1, -4},
                    {-1, -3},
                    {-2, -3},
                    {-3, -3},
                    {-3, -4},
                    {-3, -5},
                    {-2, -5},
                    {-1, -5}})}},
    };
    for (const Case& c : cases) {
        for (uint8_t plane : {PolygonTriangulator::PlaneXZ, PolygonTriangulator::PlaneXY,
                              PolygonTriangulator::PlaneZY}) {
            for (uint32_t width : {2u, 3u, 4u}) {
                SCOPED_TRACE(std::string(c.name) + " plane " + std::to_string(plane) + " width " +
                             std::to_string(width));
                PolygonTriangulator t;
                t.plane = plane;
                std::vector<double> v = lift(c.rings, width, plane, t.rings);
                ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / width, width));
                expectCovers(t, v, width, t.rings);
            }
        }
    }
}

TEST(PolygonTriangulator, CoversRandomStarsWithHoles) {
    // Star-shaped rings with jittered radii and square holes inside the inner radius: simple
    // polygons with many reflex vertices, in sizes on both sides of the indexed ear search.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    for (int n : {5, 17, 60, 150, 1000, 5000}) {
        for (int holes : {0, 1, 9}) {
            SCOPED_TRACE("n " + std::to_string(n) + " holes " + std::to_string(holes));
            std::vector<Ring> rings(1);
            for (int i = 0; i < n; ++i) {
                const double a = 2.0 * std::numbers::pi * i / n;
                const double r = 0.6 + 0.4 * jitter(rng);
                rings[0].push_back({r * std::cos(a), r * std::sin(a)});
            }
            for (int h = 0; h < holes; ++h) {
                const double x = -0.35 + 0.25 * (h % 3) + 0.02 * jitter(rng);
                const double y = -0.35 + 0.25 * (h / 3) + 0.02 * jitter(rng);
                rings.push_back(square(x, y, 0.1 + 0.05 * jitter(rng), h % 2 == 0));
            }
            PolygonTriangulator t;
            std::vector<double> v = lift(rings, 2, 0, t.rings);
            ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
            expectCovers(t, v, 2, t.rings);
            EXPECT_EQ(t.indices.size() / 3, size_t(n - 2 + 6 * holes));
        }
    }
}

TEST(PolygonTriangulator, ClosingPointsAndRingSelection) {
    PolygonTriangulator t;
    t.plane = PolygonTriangulator::PlaneXY;

    // A square given closed and given open gives the same triangles over vertices 0 to 3.
    const std::vector<double> closed = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    ASSERT_TRUE(t.triangulatePolygon(closed.data(), 5, 2));
    const std::vector<uint32_t> fromClosed = t.indices;
    ASSERT_TRUE(t.triangulatePolygon(closed.data(), 4, 2));
    EXPECT_EQ(t.indices, fromClosed);
    ASSERT_EQ(fromClosed.size(), 6u);
    for (uint32_t i : fromClosed) {
        EXPECT_LT(i, 4u);
    }

    // The last vertex is a closing repeat only when it lies within a billionth of the ring's
    // extent of the first, whatever the units: a real vertex of a small ring (a building in
    // degrees is a thousandth of a unit across) stays.
    struct Near {
        double scale;  // the ring's extent
        double offset; // distance of the last vertex from the first, relative to the extent
        size_t triangles;
    };
    for (const Near& c : std::vector<Near>{{1.0, 1e-12, 1},
                                           {1.0, 1e-5, 2},
                                           {1.0, 1e-3, 2},
                                           {1e-4, 1e-12, 1},
                                           {1e-4, 1e-5, 2},
                                           {1e6, 1e-12, 1},
                                           {1e6, 1e-6, 2}}) {
        SCOPED_TRACE("extent " + std::to_string(c.scale) + " offset " + std::to_string(c.offset));
        const double k = c.scale;
        const std::vector<double> ring = {0, 0, k, 0, k, k, 0, k * c.offset};
        ASSERT_TRUE(t.triangulatePolygon(ring.data(), 4, 2));
        EXPECT_EQ(t.indices.size(), 3 * c.triangles);
    }

    // A convex heptagon in degrees (about 30 m across) whose last vertex lies 1e-4 degrees from
    // its first: seven vertices, five triangles, the whole area.
    const std::vector<double> heptagon = {-7.94881,  50.985677, -7.949008, 50.985959, -7.949153,
                                          50.985915, -7.949254, 50.985596, -7.949174, 50.985435,
                                          -7.948908, 50.985401, -7.948832, 50.985595};
    t.rings.clear();
    ASSERT_TRUE(t.triangulatePolygon(heptagon.data(), 7, 2));
    EXPECT_EQ(t.indices.size(), 15u);
    expectCovers(t, heptagon, 2, {{0, 7}});
    // Closed by a repeat of its first vertex, the same five triangles.
    std::vector<double> closedHeptagon = heptagon;
    closedHeptagon.insert(closedHeptagon.end(), {heptagon[0], heptagon[1]});
    const std::vector<uint32_t> open = t.indices;
    ASSERT_TRUE(t.triangulatePolygon(closedHeptagon.data(), 8, 2));
    EXPECT_EQ(t.indices, open);

    // Outer square and square hole, both closed: 8 triangles, never over the closing vertices.
    const std::vector<double> withHole = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0,
                                          3, 3, 3,  6, 6,  6,  6, 3,  3, 3};
    t.rings = {{0, 5}, {5, 5}};
    ASSERT_TRUE(t.triangulatePolygon(withHole.data(), 10, 2));
    EXPECT_EQ(t.indices.size(), 24u);
    for (uint32_t i : t.indices) {
        EXPECT_TRUE((i <= 3) || (i >= 5 && i <= 8)) << i;
    }

    // A ring of two vertices in front is skipped; the next ring is the outer boundary and keeps
    // its own indices.
    const std::vector<double> skipped = {7, 7, 8, 8, 0, 0, 1, 0, 1, 1};
    t.rings = {{0, 2}, {2, 3}};
    ASSERT_TRUE(t.triangulatePolygon(skipped.data(), 5, 2));
    EXPECT_EQ(t.indices.size(), 3u);
    for (uint32_t i : t.indices) {
        EXPECT_GE(i, 2u);
    }

    // A ring record that runs past the array is refused instead of read.
    t.rings = {{2, 30}};
    ASSERT_TRUE(t.triangulatePolygon(skipped.data(), 5, 2));
    EXPECT_TRUE(t.indices.empty());
}

TEST(PolygonTriangulator, WidthsPlanesAndPrecision) {
    PolygonTriangulator t;
    t.indices = {1, 2, 3};
    const std::vector<double> five(25, 0.0);
    EXPECT_FALSE(t.triangulatePolygon(five.data(), 5, 5));
    EXPECT_EQ(t.indices, (std::vector<uint32_t>{1, 2, 3}));

    EXPECT_TRUE(t.triangulatePolygon(static_cast<const double*>(nullptr), 0, 3));
    EXPECT_TRUE(t.indices.empty());

    // Square in y = 0, counter-clockwise seen from +y: (x, -z) turns left at every corner.
    const std::vector<double> ground = {0, 0, 0, 1, 0, 0, 1, 0, -1, 0, 0, -1};
    t.plane = PolygonTriangulator::PlaneXZ;
    ASSERT_TRUE(t.triangulatePolygon(ground.data(), 4, 3));
    ASSERT_EQ(t.indices.size(), 6u);
    for (uint32_t i : t.indices) {
        EXPECT_LT(i, 4u);
    }

    // The same ring in single and double precision gives the same list.
    const std::vector<double> d = {0, 0, 4, 0, 4, 3, 2, 1, 0, 3};
    const std::vector<float> f(d.begin(), d.end());
    PolygonTriangulator td;
    PolygonTriangulator tf;
    ASSERT_TRUE(td.triangulatePolygon(d.data(), 5, 2));
    ASSERT_TRUE(tf.triangulatePolygon(f.data(), 5, 2));
    EXPECT_EQ(td.indices, tf.indices);
    EXPECT_EQ(td.indices.size(), 9u);

    // Free-function form over the caller's own list.
    std::vector<uint32_t> out;
    ASSERT_TRUE(Tarn::triangulatePolygon({}, d.data(), 5, 2, 0, out));
    EXPECT_EQ(out, td.indices);
}

TEST(PolygonTriangulator, DegenerateInputGivesNoTrianglesOutside) {
    PolygonTriangulator t;
    t.plane = PolygonTriangulator::PlaneXY;
    const std::vector<double> collinear = {0, 0, 1, 1, 2, 2, 3, 3};
    ASSERT_TRUE(t.triangulatePolygon(collinear.data(), 4, 2));
    EXPECT_TRUE(t.indices.empty());

    const std::vector<double> samePoint = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(t.triangulatePolygon(samePoint.data(), 4, 2));
    EXPECT_TRUE(t.indices.empty());

    const std::vector<double> notFinite = {0, 0, 1, 0, NAN, 1, 0, 1};
    ASSERT_TRUE(t.triangulatePolygon(notFinite.data(), 4, 2));
    EXPECT_TRUE(t.indices.empty());

    // A ring with a hole whose vertex lies 1e39 away (a damaged file): the index of the holes
    // places every point by a quotient no integer holds, and the triangulation still ends.
    const std::vector<double> farWithHole = {254.0,    37.5,    127.001,  3.7e39,   127.001,
                                             37.401,   127.0,   37.501,   127.0002, 37.5002,
                                             127.0003, 37.5002, 127.0004, 37.5004};
    t.rings = {{0, 4}, {4, 3}};
    ASSERT_TRUE(t.triangulatePolygon(farWithHole.data(), 7, 2));
    for (uint32_t i : t.indices) {
        EXPECT_LT(i, 7u);
    }
    t.rings.clear();

    // A self-crossing bow-tie ends, with indices in range: its own four vertices and the
    // crossing point added to them.
    const std::vector<double> bowTie = {0, 0, 2, 2, 2, 0, 0, 2};
    ASSERT_TRUE(t.triangulatePolygon(bowTie.data(), 4, 2));
    for (uint32_t i : t.indices) {
        EXPECT_LT(i, 4u + t.addedVertices.size() / 2);
    }
}

TEST(PolygonTriangulator, CoversRandomGridRegionsWithPinchesAndTouchingHoles) {
    // Random 4-connected sets of unit cells: their boundaries are full of collinear runs, holes,
    // holes touching the outer ring or each other at a corner, and rings pinched at a corner.
    // The triangles must cover exactly one unit of area per cell.
    // The last seeds lead a corridor from the region to a bend far away: that bend's corner
    // leaves the region's reflex vertices crowded in a corner of their box, so their ears are
    // searched through the ordered index rather than the grid.
    int withHoles = 0;
    int pinched = 0;
    constexpr int kSeeds = 1500, kCorridorSeeds = 300;
    for (int seed = 0; seed < kSeeds + kCorridorSeeds; ++seed) {
        std::mt19937 rng(seed);
        const int size = 3 + int(rng() % (seed % 3 == 0 ? 30 : 10));
        const size_t target = 1 + rng() % size_t(size * size * 2 / 3 + 1);
        std::set<std::pair<int, int>> cells = {{size / 2, size / 2}};
        while (cells.size() < target) {
            auto c = *std::next(cells.begin(), long(rng() % cells.size()));
            const int d = int(rng() % 4);
            c.first += d == 0 ? 1 : d == 1 ? -1 : 0;
            c.second += d == 2 ? 1 : d == 3 ? -1 : 0;
            if (c.first >= 0 && c.second >= 0 && c.first < size && c.second < size) {
                cells.insert(c);
            }
        }
        if (seed >= kSeeds) {
            const auto [x, y] = *std::max_element(cells.begin(), cells.end());
            for (int k = 1; k <= 12 * size; ++k) cells.insert({x + k, y});
            cells.insert({x + 12 * size, y + 1});
        }
        // Boundary edges (counter-clockwise around every cell, shared ones cancelled), chained
        // into rings; at a pinch corner the walk turns left on even seeds, right on odd ones.
        using Edge = std::array<int, 4>;
        std::set<Edge> edges;
        for (auto [x, y] : cells) {
            const int px[] = {x, x + 1, x + 1, x};
            const int py[] = {y, y, y + 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                edges.insert({px[k], py[k], px[(k + 1) % 4], py[(k + 1) % 4]});
            }
        }
        std::multimap<std::pair<int, int>, Edge> outgoing;
        for (const Edge& e : edges) {
            if (!edges.count({e[2], e[3], e[0], e[1]})) {
                outgoing.insert({{e[0], e[1]}, e});
            }
        }
        std::vector<Ring> rings;
        while (!outgoing.empty()) {
            Edge e = outgoing.begin()->second;
            outgoing.erase(outgoing.begin());
            Ring ring = {{e[0], e[1]}};
            while (e[2] != ring[0].first || e[3] != ring[0].second) {
                ring.push_back({e[2], e[3]});
                auto [first, last] = outgoing.equal_range({e[2], e[3]});
                auto best = first;
                int bestTurn = -2;
                for (auto it = first; it != last; ++it) {
                    const Edge& f = it->second;
                    int turn = (e[2] - e[0]) * (f[3] - f[1]) - (e[3] - e[1]) * (f[2] - f[0]);
                    turn = seed % 2 == 0 ? turn : -turn;
                    if (turn > bestTurn) {
                        bestTurn = turn;
                        best = it;
                    }
                }
                e = best->second;
                outgoing.erase(best);
            }
            rings.push_back(ring);
        }
        // One ring of positive area is the outer boundary; the rest are holes.
        std::stable_partition(rings.begin(), rings.end(), [](const Ring& r) {
            double a = 0.0;
            for (size_t i = 0; i < r.size(); ++i) {
                const auto& [x0, y0] = r[i];
                const auto& [x1, y1] = r[(i + 1) % r.size()];
                a += x0 * y1 - x1 * y0;
            }
            return a > 0.0;
        });
        std::set<std::pair<double, double>> seen;
        for (const Ring& r : rings) {
            for (const auto& point : r) {
                if (!seen.insert(point).second) {
                    ++pinched;
                    break;
                }
            }
        }
        withHoles += rings.size() > 1;
        SCOPED_TRACE("seed " + std::to_string(seed));
        PolygonTriangulator t;
        std::vector<double> v = lift(rings, 2, 0, t.rings);
        ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
        expectCovers(t, v, 2, t.rings);
    }
    EXPECT_GT(withHoles, 100);
    EXPECT_GT(pinched, 100);
}

namespace {

// A random simple polygon on an integer grid: a star around the origin (every edge seen
// counter-clockwise from it, so the ring is simple) with convex holes, each inside one fan
// triangle origin - v[i] - v[i+1] and kept apart from the others by a separating edge line.
// Hole corners are drawn from a coarse grid, so holes often share corners with each other and
// with the outer ring, and lie along its edges; rings get midpoints (collinear runs) and
// repeated vertices.
std::vector<std::vector<std::pair<int, int>>> randomGridStar(std::mt19937& rng) {
    using IRing = std::vector<std::pair<int, int>>;
    const auto uniform = [&rng](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const auto cross = [](std::pair<int, int> o, std::pair<int, int> a, std::pair<int, int> b) {
        return long(a.first - o.first) * (b.second - o.second) -
               long(a.second - o.second) * (b.first - o.first);
    };
    const int n = uniform(4, 14);
    const int radius = uniform(4, 12);
    IRing outer;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * (i + 0.8 * (rng() % 1000) / 1000.0) / n;
        const double r = radius * (0.4 + 0.6 * (rng() % 1000) / 1000.0);
        const std::pair<int, int> p{int(std::lround(r * std::cos(a))),
                                    int(std::lround(r * std::sin(a)))};
        if (p == std::pair<int, int>{0, 0} ||
            (!outer.empty() && cross({0, 0}, outer.back(), p) <= 0)) {
            continue;
        }
        outer.push_back(p);
    }
    while (outer.size() >= 3 && cross({0, 0}, outer.back(), outer.front()) <= 0) {
        outer.pop_back();
    }
    if (outer.size() < 3) {
        return {};
    }
    // The angles of a star ring must add up to one turn.
    double turn = 0.0;
    for (size_t i = 0; i < outer.size(); ++i) {
        const auto [x0, y0] = outer[i];
        const auto [x1, y1] = outer[(i + 1) % outer.size()];
        turn += std::atan2(double(x0) * y1 - double(y0) * x1, double(x0) * x1 + double(y0) * y1);
    }
    if (std::abs(turn - 2.0 * std::numbers::pi) > 1e-6) {
        return {};
    }

    std::vector<IRing> holes;
    const int holeCount = uniform(0, 6);
    for (int attempt = 0; attempt < 60 && int(holes.size()) < holeCount; ++attempt) {
        const size_t i = rng() % outer.size();
        const std::pair<int, int> o{0, 0};
        const auto a = outer[i];
        const auto b = outer[(i + 1) % outer.size()];
        // Grid points of the fan triangle off the outer edge: holes touch the outer ring at its
        // corner a only, and each other anywhere.
        IRing inside;
        for (int x = std::min({0, a.first, b.first}); x <= std::max({0, a.first, b.first}); ++x) {
            for (int y = std::min({0, a.second, b.second}); y <= std::max({0, a.second, b.second});
                 ++y) {
                const std::pair<int, int> q{x, y};
                if (cross(o, a, q) >= 0 && cross(a, b, q) >= 0 && cross(b, o, q) >= 0) {
                    inside.push_back(q);
                }
            }
        }
        IRing hole;
        for (int k = 0; k < uniform(3, 4); ++k) {
            hole.push_back(k == 0 && rng() % 2 ? a : inside[rng() % inside.size()]);
        }
        // Convex and counter-clockwise, or dropped.
        if (hole.size() == 4 && cross(hole[0], hole[1], hole[2]) < 0) {
            std::swap(hole[1], hole[2]);
        }
        bool convex = true;
        for (size_t k = 0; k < hole.size(); ++k) {
            convex = convex &&
                     cross(hole[k], hole[(k + 1) % hole.size()], hole[(k + 2) % hole.size()]) > 0;
        }
        if (!convex) {
            continue;
        }
        const auto separated = [&cross](const IRing& p, const IRing& q) {
            for (size_t k = 0; k < p.size(); ++k) {
                bool all = true;
                for (const auto& v : q) {
                    all = all && cross(p[k], p[(k + 1) % p.size()], v) <= 0;
                }
                if (all) {
                    return true;
                }
            }
            return false;
        };
        bool apart = true;
        for (const IRing& other : holes) {
            apart = apart && (separated(hole, other) || separated(other, hole));
        }
        if (apart) {
            holes.push_back(hole);
        }
    }

    std::vector<IRing> rings = {outer};
    rings.insert(rings.end(), holes.begin(), holes.end());
    for (size_t r = 0; r < rings.size(); ++r) {
        IRing& ring = rings[r];
        IRing noisy;
        for (size_t k = 0; k < ring.size(); ++k) {
            const auto p = ring[k];
            const auto q = ring[(k + 1) % ring.size()];
            noisy.push_back(p);
            if (rng() % 4 == 0) {
                noisy.push_back(p); // repeated vertex
            }
            if (rng() % 3 == 0 && (p.first + q.first) % 2 == 0 && (p.second + q.second) % 2 == 0) {
                noisy.push_back({(p.first + q.first) / 2, (p.second + q.second) / 2});
            }
        }
        if (r > 0 && rng() % 2) {
            std::reverse(noisy.begin(), noisy.end());
        }
        std::rotate(noisy.begin(), noisy.begin() + long(rng() % noisy.size()), noisy.end());
        ring = noisy;
    }
    return rings;
}

} // namespace

// Holes that touch the outer ring and each other, also along parts of their edges: where the ear
// clipper's result misses or doubles area, the robust path must give the exact cover (on the
// 0.05 grid, points on an edge lie a rounding step off it).
TEST(PolygonTriangulator, CoversRandomGridStarsWithTouchingHoles) {
    // Each polygon is taken on the integer grid (exact arithmetic) and on a 0.05 grid (products
    // carry rounding, so points on an edge are a rounding step off it).
    int touching = 0;
    for (int seed = 0; seed < 3000; ++seed) {
        std::mt19937 rng(seed);
        const auto integerRings = randomGridStar(rng);
        if (integerRings.empty()) {
            continue;
        }
        std::set<std::pair<int, int>> seen;
        bool shared = false;
        for (const auto& ring : integerRings) {
            std::set<std::pair<int, int>> own(ring.begin(), ring.end());
            for (const auto& p : own) {
                shared = !seen.insert(p).second || shared;
            }
        }
        touching += shared;
        for (double step : {1.0, 0.05}) {
            std::vector<Ring> rings;
            for (const auto& ring : integerRings) {
                rings.emplace_back();
                for (auto [x, y] : ring) {
                    rings.back().push_back({x * step, y * step});
                }
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            PolygonTriangulator t;
            std::vector<double> v = lift(rings, 2, 0, t.rings);
            ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
            expectCovers(t, v, 2, t.rings);
        }
    }
    EXPECT_GT(touching, 500);
}

// Holes shaped as diamonds on a lattice, neighbours touching at a corner, in random subsets,
// turned by random angles: an ear over a diamond's two touching corners can cover the diamond
// and leave a gap of the same area beside it, which the area sum does not see (seed 2266).
TEST(PolygonTriangulator, CoversRotatedTouchingDiamondHoles) {
    int cases = 0;
    for (int seed = 0; seed < 3000; ++seed) {
        std::mt19937 rng(seed);
        const int columns = 2 + int(rng() % 3);
        const int rows = 1 + int(rng() % 3);
        const double angle = 2.0 * std::numbers::pi * double(rng() % 10000) / 10000.0;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double scale = (rng() % 2) ? 1.0 : 0.37;
        const auto turn = [&](double x, double y) {
            return std::pair<double, double>{scale * (c * x - s * y), scale * (s * x + c * y)};
        };
        const int margin = int(rng() % 2); // 0: the outer diamonds touch the outer ring
        const double x0 = -1 - margin;
        const double y0 = -1 - margin;
        const double x1 = 2 * (columns - 1) + 1 + margin;
        const double y1 = 2 * (rows - 1) + 1 + margin;
        std::vector<Ring> rings = {{turn(x0, y0), turn(x1, y0), turn(x1, y1), turn(x0, y1)}};
        for (int i = 0; i < columns; ++i) {
            for (int j = 0; j < rows; ++j) {
                if (rng() % 4 == 0) {
                    continue;
                }
                const double cx = 2 * i;
                const double cy = 2 * j;
                Ring diamond{turn(cx - 1, cy), turn(cx, cy - 1), turn(cx + 1, cy),
                             turn(cx, cy + 1)};
                if (rng() % 2) {
                    std::reverse(diamond.begin(), diamond.end());
                }
                std::rotate(diamond.begin(), diamond.begin() + long(rng() % 4), diamond.end());
                rings.push_back(diamond);
            }
        }
        if (rings.size() < 3) {
            continue;
        }
        ++cases;
        SCOPED_TRACE("seed " + std::to_string(seed));
        TarnTest::LogCapture log;
        PolygonTriangulator t;
        std::vector<double> v = lift(rings, 2, 0, t.rings);
        ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
        expectCovers(t, v, 2, t.rings);
        EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
    }
    EXPECT_GT(cases, 2500);
}

// The same small polygons at the origin, in degrees and far from the origin (metres of a UTM
// zone): the same triangles, the whole area, and no line in the log (a sum of products of large
// coordinates loses a small polygon's area to rounding and sent every such polygon down the slow
// path with a warning).
TEST(PolygonTriangulator, SmallPolygonsFarFromTheOriginLikeAtIt) {
    struct Place {
        const char* name;
        double x;
        double y;
        double size;
    };
    const std::vector<Place> places = {{"origin", 0.0, 0.0, 50.0},
                                       {"degrees", -7.9489, 50.9856, 4e-4},
                                       {"utm", 512345.0, 5648123.0, 50.0},
                                       {"utm, small", 512345.0, 5648123.0, 2.0}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int shape = 0; shape < 200; ++shape) {
        // A ring winding once around its centre (simple, possibly concave), 4 to 40 vertices,
        // with a square hole in half of the cases.
        const int n = 4 + int(rng() % 37);
        std::vector<std::pair<double, double>> unitRing;
        for (int j = 0; j < n; ++j) {
            const double a = (j + 0.9 * unit(rng)) * 2.0 * std::numbers::pi / n;
            const double r = 0.5 + 0.5 * unit(rng);
            unitRing.push_back({r * std::cos(a), r * std::sin(a)});
        }
        const bool withHole = shape % 2 == 1;
        std::vector<size_t> counts;
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(place.name) + " shape " + std::to_string(shape));
            std::vector<Ring> rings(1);
            for (auto [x, y] : unitRing) {
                rings[0].push_back({place.x + place.size * x, place.y + place.size * y});
            }
            if (withHole) {
                const double h = 0.15 * place.size;
                rings.push_back({{place.x - h, place.y - h},
                                 {place.x - h, place.y + h},
                                 {place.x + h, place.y + h},
                                 {place.x + h, place.y - h}});
            }
            TarnTest::LogCapture log;
            PolygonTriangulator t;
            std::vector<double> v = lift(rings, 2, 0, t.rings);
            ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
            expectCovers(t, v, 2, t.rings);
            EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
            counts.push_back(t.indices.size());
        }
        EXPECT_EQ(counts,
                  std::vector<size_t>(places.size(), size_t(3 * (n - 2 + (withHole ? 6 : 0)))));
    }
}

// Large rings, above the size the robust path takes, so the quick path must be right on its own
// (no line in the log): reflex vertices spread over the plane, crowded along a curve, all on one
// horizontal or one vertical line (the comb's valleys, which go once their teeth are clipped), and
// winding along a spiral or under a saw's teeth (long ears over many others).
namespace {

// A circle of n vertices whose radius carries the given relative noise, around (x0, y0).
Ring noisyCircleAt(int n, double noise, double x0, double y0) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        const double r = 100.0 * (1.0 + noise * unit(rng));
        ring.push_back({x0 + r * std::cos(a), y0 + r * std::sin(a)});
    }
    return ring;
}

// A star whose radii alternate between 100 and 50: every second vertex reflex.
Ring alternatingStar(int n, double x0, double y0) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        const double r = i % 2 == 0 ? 100.0 : 50.0;
        ring.push_back({x0 + r * std::cos(a), y0 + r * std::sin(a)});
    }
    return ring;
}

// A square of 1 km whose lower edge carries, within its first metre, a saw of n fine teeth, and
// whose upper edge has a dent: the reflex vertices crowd into a few cells of any grid sized for
// all of them.
Ring squareWithDetail(int n) {
    Ring ring{{0.0, 0.0}};
    for (int i = 1; i < n; ++i) {
        ring.push_back({double(i) / n, i % 2 == 0 ? 0.0 : 0.5 / n});
    }
    ring.push_back({1.0, 0.0});
    ring.push_back({1000.0, 0.0});
    ring.push_back({1000.0, 1000.0});
    ring.push_back({500.0, 990.0});
    ring.push_back({0.0, 1000.0});
    return ring;
}

} // namespace

TEST(PolygonTriangulator, LargeRingsOfEveryLayout) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto star = [&](int n, double x0, double y0, double spikes) {
        Ring ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * (i + 0.8 * unit(rng)) / n;
            const double r = 50.0 + 50.0 * std::pow(unit(rng), spikes);
            ring.push_back({x0 + r * std::cos(a), y0 + r * std::sin(a)});
        }
        return ring;
    };
    const auto noisyCircle = [&](int n) {
        Ring ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * i / n;
            const double r = 1000.0 * (1.0 + 1e-4 * unit(rng));
            ring.push_back({r * std::cos(a), r * std::sin(a)});
        }
        return ring;
    };
    // Teeth pointing up from a bar; the valleys between them, the reflex vertices, lie on y = 0.
    const auto comb = [](int teeth) {
        Ring ring{{0.0, -1.0}, {double(teeth), -1.0}, {double(teeth), 0.0}};
        for (int i = teeth - 1; i >= 0; --i) {
            ring.push_back({i + 0.5, 10.0});
            ring.push_back({double(i), 0.0});
        }
        return ring;
    };
    const auto onItsSide = [](Ring ring) {
        for (auto& [x, y] : ring) {
            std::swap(x, y);
        }
        return ring;
    };
    const auto spiral = [](int n) {
        Ring outer;
        Ring inner;
        for (int i = 0; i < n; ++i) {
            const double a = 6.0 * std::numbers::pi * i / (n - 1);
            const double r = 10.0 + 4.0 * a;
            outer.push_back({r * std::cos(a), r * std::sin(a)});
            inner.push_back({(r - 6.0) * std::cos(a), (r - 6.0) * std::sin(a)});
        }
        outer.insert(outer.end(), inner.rbegin(), inner.rend());
        return outer;
    };
    // A square whose top side is a saw of deep teeth: the ears at the bottom corners reach over
    // many teeth, whose tips block them.
    const auto saw = [&](int teeth) {
        Ring ring{{0.0, 0.0}, {1000.0, 0.0}, {1000.0, 1000.0}};
        for (int i = 0; i < teeth; ++i) {
            ring.push_back({1000.0 * (teeth - i - 0.5) / teeth, 100.0 + 700.0 * unit(rng)});
            if (i + 1 < teeth) {
                ring.push_back({1000.0 * (teeth - i - 1) / teeth, 1000.0});
            }
        }
        return ring;
    };
    struct Case {
        const char* name;
        Ring ring;
    };
    const std::vector<Case> cases = {
            {"star", star(4000, 0.0, 0.0, 1.0)},
            {"star far from the origin", star(4000, 512345.0, 5648123.0, 1.0)},
            {"star with a few long spikes", star(4000, 0.0, 0.0, 8.0)},
            {"noisy circle", noisyCircle(12000)},
            {"comb", comb(2500)},
            {"comb on its side", onItsSide(comb(2500))},
            {"spiral", spiral(2000)},
            {"saw", saw(3000)},
            {"1,000-vertex circle with 2 % noise", noisyCircleAt(1000, 0.02, 512345.0, 5648123.0)},
            {"1,000-vertex star of alternating radii", alternatingStar(1000, 512345.0, 5648123.0)},
            {"large square with a fine detail in one corner", squareWithDetail(6000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnTest::LogCapture log;
        PolygonTriangulator t;
        std::vector<double> v = lift({c.ring}, 2, 0, t.rings);
        ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
        expectCovers(t, v, 2, t.rings);
        EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
    }
}

// The ears of a ring hold none of its vertices, also where the only vertex that could block an ear
// lies far along the ring: a slit cut into a circle of 3,000 vertices (above the size the robust
// path takes) ends just inside the thin ear of the vertex opposite its mouth, and the rings of the
// benchmark's 1,000-vertex sets. Counted directly, as an error that small hides in the area sum.
TEST(PolygonTriangulator, EarsHoldNoVertexOfTheRing) {
    const auto slitCircle = [](int n) {
        Ring ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * i / n;
            if (i == 0) {
                // Into the circle along the x axis, 2 mm wide, to 0.1 mm from its far side.
                ring.insert(
                        ring.end(),
                        {{100.0, -0.001}, {-99.9999, -0.001}, {-99.9999, 0.001}, {100.0, 0.001}});
                continue;
            }
            ring.push_back({100.0 * std::cos(a), 100.0 * std::sin(a)});
        }
        return ring;
    };
    const auto jitteredStar = [](int n) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        Ring ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * (i + 0.8 * unit(rng)) / n;
            const double r = 100.0 * (0.5 + 0.5 * unit(rng));
            ring.push_back({512345.0 + r * std::cos(a), 5648123.0 + r * std::sin(a)});
        }
        return ring;
    };
    struct Case {
        const char* name;
        Ring ring;
    };
    const std::vector<Case> cases = {
            {"circle with a slit", slitCircle(3000)},
            {"1,000-vertex circle with 2 % noise", noisyCircleAt(1000, 0.02, 512345.0, 5648123.0)},
            {"1,000-vertex star of alternating radii", alternatingStar(1000, 512345.0, 5648123.0)},
            {"1,000-vertex star of jittered radii", jitteredStar(1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnTest::LogCapture log;
        PolygonTriangulator t;
        std::vector<double> v = lift({c.ring}, 2, 0, t.rings);
        ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
        expectCovers(t, v, 2, t.rings);
        EXPECT_EQ(t.indices.size() / 3, c.ring.size() - 2);
        EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
        size_t held = 0;
        for (size_t i = 0; i < t.indices.size(); i += 3) {
            const auto [ax, ay] = planar(v, t.indices[i], 2, 0);
            const auto [bx, by] = planar(v, t.indices[i + 1], 2, 0);
            const auto [cx, cy] = planar(v, t.indices[i + 2], 2, 0);
            const double minX = std::min({ax, bx, cx}), maxX = std::max({ax, bx, cx});
            const double minY = std::min({ay, by, cy}), maxY = std::max({ay, by, cy});
            for (size_t k = 0; k < v.size() / 2; ++k) {
                const auto [px, py] = planar(v, k, 2, 0);
                if (px <= minX || px >= maxX || py <= minY || py >= maxY) {
                    continue;
                }
                held += (bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0.0 &&
                        (cx - bx) * (py - by) - (cy - by) * (px - bx) > 0.0 &&
                        (ax - cx) * (py - cy) - (ay - cy) * (px - cx) > 0.0;
            }
        }
        EXPECT_EQ(held, 0u) << "vertices strictly inside a triangle";
    }
}

// Triangles of the 1,000-vertex rings and of small polygons have area (none flat), and the
// working storage a thread keeps between calls changes nothing: a large ring, small polygons, the
// large ring again, on one thread and on several at once, give the same triangles as each polygon
// alone on a new thread.
TEST(PolygonTriangulator, ReusedStorageGivesTheSameTriangles) {
    const std::vector<Ring> polygons = {
            noisyCircleAt(1000, 0.02, 512345.0, 5648123.0),
            square(0.0, 0.0, 1.0),
            alternatingStar(1000, 0.0, 0.0),
            {{10.0, 10.0}, {11.0, 10.0}, {11.0, 11.0}, {10.5, 10.2}, {10.0, 11.0}, {10.0, 10.0}},
            noisyCircleAt(50000, 0.02, 0.0, 0.0),
            alternatingStar(60, 5.0, 5.0),
            noisyCircleAt(1000, 0.02, 512345.0, 5648123.0),
    };
    const auto triangulate = [](const Ring& ring) {
        std::vector<RingRange> rings;
        const std::vector<double> v = lift({ring}, 2, 0, rings);
        std::vector<uint32_t> out;
        EXPECT_TRUE(Tarn::triangulatePolygon(rings, v.data(), v.size() / 2, 2,
                                             PolygonTriangulator::PlaneXY, out));
        return out;
    };
    std::vector<std::vector<uint32_t>> alone;
    for (const Ring& ring : polygons) {
        std::thread([&] { alone.push_back(triangulate(ring)); }).join();
    }
    for (size_t k = 0; k < polygons.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(triangulate(polygons[k]), alone[k]);
        std::vector<RingRange> rings;
        const std::vector<double> v = lift({polygons[k]}, 2, 0, rings);
        for (size_t i = 0; i < alone[k].size(); i += 3) {
            const auto [ax, ay] = planar(v, alone[k][i], 2, 0);
            const auto [bx, by] = planar(v, alone[k][i + 1], 2, 0);
            const auto [cx, cy] = planar(v, alone[k][i + 2], 2, 0);
            ASSERT_GT((bx - ax) * (cy - ay) - (by - ay) * (cx - ax), 0.0) << "triangle " << i / 3;
        }
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (size_t k = 0; k < polygons.size(); ++k) {
                    const size_t which = (k + size_t(t)) % polygons.size();
                    mismatches[size_t(t)] += triangulate(polygons[which]) != alone[which];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

namespace {

// A warning of the triangulator names what it worked on (the innermost subject of the thread),
// one line per polygon; a clean polygon writes nothing.
TEST(PolygonTriangulatorWarnings, NameTheirSubject) {
    using Tarn::PolygonTriangulator;
    using Tarn::TriangulationSubject;
    // A ring crossing itself (a bow tie) triangulated for a caller that takes no added
    // vertices: its signed area is not what any cover of its own vertices has.
    const std::vector<double> bowTie = {0, 0, 4, 2, 4, 0, 0, 3};
    const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::string hall = "hall";
    struct Case {
        const char* outer; // null: no scope
        const char* inner; // null: no inner scope
        bool clean;
        const char* named;
    };
    const Case cases[] = {
            {nullptr, nullptr, false, "a polygon without a name"},
            {"hall", nullptr, false, ": hall"},
            {"stage", "room 7", false, ": room 7"},
            {"hall", nullptr, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named != nullptr ? c.named : "clean");
        TarnTest::LogCapture log;
        const std::string outerName = c.outer != nullptr ? c.outer : "";
        const std::string innerName = c.inner != nullptr ? c.inner : "";
        std::optional<TriangulationSubject> outer, inner;
        if (c.outer != nullptr) outer.emplace(outerName);
        if (c.inner != nullptr) inner.emplace(innerName);
        const std::vector<double>& ring = c.clean ? square : bowTie;
        std::vector<uint32_t> indices;
        ASSERT_TRUE(Tarn::triangulatePolygon({}, ring.data(), ring.size() / 2, 2,
                                             PolygonTriangulator::PlaneXY, indices));
        if (c.clean) {
            EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
        } else {
            EXPECT_EQ(log.count("area off or misplaced"), 1) << log.all();
            EXPECT_EQ(log.count(c.named), 1) << log.all();
        }
    }
    EXPECT_EQ(TriangulationSubject::currentName(), "");
    // A subject named through its own function, asked only when a warning is written.
    static int asked = 0;
    const TriangulationSubject subject(&hall, [](const void* what) {
        ++asked;
        return *static_cast<const std::string*>(what);
    });
    PolygonTriangulator t;
    ASSERT_TRUE(t.triangulatePolygon(square.data(), 4, 2));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(TriangulationSubject::currentName(), "hall");
}

// While a report is open the triangulator writes nothing of its own: the report counts the
// polygons whose area came out off and lists the first few named ones; reports nest, the
// innermost gathering, and once closed the triangulator writes its own lines again.
TEST(PolygonTriangulatorWarnings, GatheredByAnOpenReport) {
    using Tarn::PolygonTriangulator;
    using Tarn::TriangulationReport;
    using Tarn::TriangulationSubject;
    const std::vector<double> bowTie = {0, 0, 4, 2, 4, 0, 0, 3};
    const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
    const auto triangulate = [](const std::vector<double>& ring, const char* name) {
        const std::string text = name != nullptr ? name : "";
        std::optional<TriangulationSubject> subject;
        if (name != nullptr) subject.emplace(text);
        // Without a list for added vertices, as the bow tie's warning above.
        std::vector<uint32_t> indices;
        ASSERT_TRUE(Tarn::triangulatePolygon({}, ring.data(), ring.size() / 2, 2,
                                             PolygonTriangulator::PlaneXY, indices));
    };
    struct Case {
        std::vector<const char*> bad; // the names of the bow ties, null for none
        int clean;
        const char* summary;
    };
    const Case cases[] = {
            {{}, 3, nullptr},
            {{"hall"}, 1, "1 polygon triangulated with its area off : f.geojson (first: hall)"},
            {{nullptr, nullptr}, 0, "2 polygons triangulated with their area off : f.geojson"},
            {{"a", nullptr, "b", "c", "d", "e", "f"},
             2,
             "7 polygons triangulated with their area off : f.geojson (first: a, b, c, d, e, "
             "\xE2\x80\xA6)"},
            {{"a", "b", "c", "d", "e"},
             0,
             "5 polygons triangulated with their area off : f.geojson (first: a, b, c, d, e)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary != nullptr ? c.summary : "clean");
        TarnTest::LogCapture log;
        TriangulationReport report;
        for (const char* name : c.bad) triangulate(bowTie, name);
        for (int k = 0; k < c.clean; ++k) triangulate(square, "clean");
        EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
        EXPECT_EQ(report.count(), c.bad.size());
        if (c.summary != nullptr) {
            EXPECT_EQ(report.summary("f.geojson"), c.summary);
        }
    }
    TarnTest::LogCapture log;
    {
        TriangulationReport outer;
        {
            TriangulationReport inner;
            triangulate(bowTie, "inner");
            EXPECT_EQ(inner.count(), 1u);
        }
        triangulate(bowTie, "outer");
        EXPECT_EQ(outer.count(), 1u);
        EXPECT_EQ(outer.summary("x"),
                  "1 polygon triangulated with its area off : x (first: outer)");
    }
    EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
    triangulate(bowTie, "alone");
    EXPECT_EQ(log.count("area off or misplaced"), 1) << log.all();
    EXPECT_EQ(log.count(": alone"), 1) << log.all();
}

} // namespace

// A vertex where the ring runs straight on (no corner) reaches the ear test only as a bridge
// end: the outer ring and the holes lose theirs before clipping, and every clip drops those it
// leaves. Here the bridge from a hole's leftmost vertex runs along the hole's first edge, so that
// vertex is passed straight and is a flat ear, and the reflex vertices crowd into the square's
// corner so that the ear test goes through the z-order index. Clipping it would give a
// triangle without area.
TEST(PolygonTriangulator, AStraightBridgeEndIsNoEarOnTheZOrderPath) {
    // The bridge goes left from (10, 500) to the corner (-5, 500); a dent of the upper edge
    // reaches down to (3, 700), into the triangle of that corner, so that the corner is no ear
    // and the bridge end stays straight until the ear test comes to it.
    Ring outer = squareWithDetail(6000);
    outer.back() = {3.0, 700.0}; // was (0, 1000): the dent
    outer.push_back({0.0, 1000.0});
    outer.push_back({-5.0, 500.0});
    // Clockwise; the ring turns right at (20, 500), which is so no ear either.
    const Ring hole = {{10.0, 500.0}, {20.0, 500.0}, {30.0, 490.0}, {15.0, 480.0}};
    TarnTest::LogCapture log;
    PolygonTriangulator t;
    std::vector<double> v = lift({outer, hole}, 2, 0, t.rings);
    ASSERT_TRUE(t.triangulatePolygon(v.data(), v.size() / 2, 2));
    expectCovers(t, v, 2, t.rings);
    EXPECT_EQ(log.count("PolygonTriangulator"), 0) << log.all();
}
