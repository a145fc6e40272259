// Rings that cross or touch themselves, as boundary data holds them, in three frames: metres at
// the origin, metres of a projected system (198 km east, 551 km north) and degrees around
// (127 E, 37 N). Wherever a ring lies and whatever its unit, the triangles fill the region the
// even-odd rule gives (GEOS's MakeValid is the outside reference), no point is covered by two of
// them, and the triangles are the same in every frame.
#include "Tarn/Core/PolygonTriangulator.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using Tarn::PolygonTriangulator;
using Tarn::RingRange;

namespace {

using Ring = std::vector<std::pair<double, double>>;
using Triangle = std::array<std::pair<double, double>, 3>;

// A star whose vertices jitter in angle by up to `jitter` of their spacing (beyond half of it the
// ring crosses itself) and in radius.
Ring jitteredStar(int n, double jitter) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double step = 2.0 * std::numbers::pi / n;
        const double t = step * i + jitter * step * std::sin(i * 2.39996);
        const double r = 1000.0 * (1.0 + 0.25 * std::sin(i * 0.7) + 0.1 * std::cos(i * 5.1));
        ring.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return ring;
}

// A circle of n vertices, wavy by `wave` of its radius, whose first vertex the ring passes twice:
// there it runs a loop of m vertices clockwise into the inside, a hole touching the boundary at
// one point. Where the waves dip below the loop, the loop crosses the boundary.
Ring pinchedCircle(int n, int m, double wave) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        const double r = 1000.0 * (1.0 + wave * std::sin(i * 0.37));
        ring.push_back({r * std::cos(t), r * std::sin(t)});
        if (i == 0) {
            const auto [x0, y0] = ring[0];
            for (int k = 1; k < m; ++k) {
                const double a = -2.0 * std::numbers::pi * k / m;
                ring.push_back({x0 - 300.0 + 300.0 * std::cos(a), y0 + 250.0 * std::sin(a)});
            }
            ring.push_back({x0, y0});
        }
    }
    return ring;
}

// A wavy circle of n vertices whose runs [from, from + length) are walked backwards: each run
// makes the ring cross itself twice, where it enters and leaves the run, and leaves a sliver
// turned over.
Ring circleWithReversedRuns(int n, std::vector<std::pair<int, int>> runs) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        const double r = 1000.0 * (1.0 + 0.02 * std::sin(i * 0.013));
        ring.push_back({r * std::cos(t), r * std::sin(t)});
    }
    for (const auto& [from, length] : runs) {
        std::reverse(ring.begin() + from, ring.begin() + from + length);
    }
    return ring;
}

// Counts the sample points of a grid over the box that lie strictly inside two or more of the
// triangles.
size_t pointsCoveredTwice(const std::vector<Triangle>& triangles, double minX, double minY,
                          double maxX, double maxY, int grid) {
    std::vector<uint8_t> hits(size_t(grid) * size_t(grid), 0);
    const double dx = (maxX - minX) / grid;
    const double dy = (maxY - minY) / grid;
    for (const Triangle& tri : triangles) {
        double lo[2] = {tri[0].first, tri[0].second};
        double hi[2] = {lo[0], lo[1]};
        for (const auto& [x, y] : tri) {
            lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
            lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
        }
        const int i0 = std::max(0, int((lo[0] - minX) / dx) - 1);
        const int i1 = std::min(grid - 1, int((hi[0] - minX) / dx) + 1);
        const int j0 = std::max(0, int((lo[1] - minY) / dy) - 1);
        const int j1 = std::min(grid - 1, int((hi[1] - minY) / dy) + 1);
        for (int i = i0; i <= i1; ++i) {
            for (int j = j0; j <= j1; ++j) {
                const double x = minX + dx * (i + 0.5);
                const double y = minY + dy * (j + 0.5);
                int positive = 0;
                int negative = 0;
                for (int k = 0; k < 3; ++k) {
                    const auto [ax, ay] = tri[k];
                    const auto [bx, by] = tri[(k + 1) % 3];
                    const double c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
                    positive += c > 0.0;
                    negative += c < 0.0;
                }
                if (positive == 3 || negative == 3) {
                    uint8_t& h = hits[size_t(i) * size_t(grid) + size_t(j)];
                    h = uint8_t(std::min(2, h + 1));
                }
            }
        }
    }
    return size_t(std::count(hits.begin(), hits.end(), uint8_t(2)));
}

void geosMessage(const char*, ...) {}

// The area GEOS's MakeValid gives the polygon (outer ring first, holes after it).
double validArea(const std::vector<Ring>& rings) {
    GEOSContextHandle_t geos = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(geos, geosMessage);
    GEOSContext_setErrorHandler_r(geos, geosMessage);
    std::vector<GEOSGeometry*> linear;
    for (const Ring& ring : rings) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, unsigned(ring.size() + 1), 2);
        for (size_t i = 0; i <= ring.size(); ++i) {
            const auto [x, y] = ring[i % ring.size()];
            GEOSCoordSeq_setXY_r(geos, seq, unsigned(i), x, y);
        }
        linear.push_back(GEOSGeom_createLinearRing_r(geos, seq));
    }
    GEOSGeometry* polygon = GEOSGeom_createPolygon_r(geos, linear[0], linear.data() + 1,
                                                     unsigned(linear.size() - 1));
    GEOSGeometry* valid = GEOSMakeValid_r(geos, polygon);
    double area = -1.0;
    if (valid) {
        GEOSArea_r(geos, valid, &area);
        GEOSGeom_destroy_r(geos, valid);
    }
    GEOSGeom_destroy_r(geos, polygon);
    GEOS_finish_r(geos);
    return area;
}

struct Frame {
    const char* name;
    double x0, y0, sx, sy;
};

// Degrees per metre around (127 E, 37 N).
const Frame kFrames[] = {
        {"metres", 0.0, 0.0, 1.0, 1.0},
        {"projected metres", 198000.0, 551000.0, 1.0, 1.0},
        {"degrees", 127.0, 37.0, 1.0 / (111320.0 * std::cos(37.0 * std::numbers::pi / 180.0)),
         1.0 / 110574.0},
};

} // namespace

TEST(PolygonTriangulatorCrossings, FillTheEvenOddRegionOnceInEveryFrame) {
    struct Case {
        const char* name;
        std::vector<Ring> rings;
        bool crosses;
    };
    const Case cases[] = {
            {"figure eight", {{{0, 0}, {500, 400}, {600, 0}, {0, 300}}}, true},
            {"bow tie (one crossing at a right angle)",
             {{{0, 0}, {100, 100}, {100, 0}, {0, 100}}},
             true},
            {"three edges through one point",
             {{{0, 0}, {200, 200}, {200, 0}, {0, 200}, {100, 200}, {100, 0}}},
             true},
            {"pentagram", {{{0, 1000}, {588, -809}, {-951, 309}, {951, 309}, {-588, -809}}}, true},
            {"two squares touching at a corner",
             {{{0, 0},
               {100, 0},
               {100, 100},
               {200, 100},
               {200, 200},
               {100, 200},
               {100, 100},
               {0, 100}}},
             false},
            {"hole touching the boundary",
             {{{0, 0}, {100, 0}, {100, 100}, {50, 100}, {70, 60}, {30, 60}, {50, 100}, {0, 100}}},
             false},
            {"hole crossing the outer ring",
             {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{80, 40}, {80, 60}, {130, 60}, {130, 40}}},
             true},
            {"two holes crossing each other",
             {{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
              {{10, 10}, {10, 50}, {50, 50}, {50, 10}},
              {{30, 30}, {30, 70}, {70, 70}, {70, 30}}},
             true},
            {"star crossing itself, 195 vertices", {jitteredStar(195, 0.8)}, true},
            {"circle passing one point twice, 2000 vertices",
             {pinchedCircle(1500, 500, 0.0)},
             false},
            {"wavy circle passing one point twice, its loop crossing the boundary",
             {pinchedCircle(1500, 500, 0.05)},
             true},
            {"circle of 10000 vertices crossing itself four times",
             {circleWithReversedRuns(10000, {{1200, 40}, {7000, 3}})},
             true},
    };
    for (const Case& c : cases) {
        const double reference = validArea(c.rings);
        ASSERT_GT(reference, 0.0) << c.name;
        double minX = c.rings[0][0].first, maxX = minX, minY = c.rings[0][0].second, maxY = minY;
        for (const Ring& ring : c.rings) {
            for (const auto& [x, y] : ring) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
        std::vector<uint32_t> firstIndices;
        std::vector<double> firstAdded;
        for (const Frame& f : kFrames) {
            SCOPED_TRACE(std::string(c.name) + " in " + f.name);
            std::vector<double> v;
            PolygonTriangulator t;
            for (const Ring& ring : c.rings) {
                t.rings.push_back({v.size() / 2, ring.size()});
                for (const auto& [x, y] : ring) {
                    v.insert(v.end(), {f.x0 + x * f.sx, f.y0 + y * f.sy});
                }
            }
            const size_t vertexCount = v.size() / 2;
            ASSERT_TRUE(t.triangulatePolygon(v.data(), vertexCount, 2));
            ASSERT_EQ(t.addedVertices.size() % 2, 0u);
            EXPECT_EQ(!t.addedVertices.empty(), c.crosses);
            // Back into metres relative to the frame's origin.
            const auto metres = [&](uint32_t index) {
                const double* p = index < vertexCount ? v.data() + 2 * size_t(index)
                                                      : t.addedVertices.data() +
                                                                2 * size_t(index - vertexCount);
                return std::pair<double, double>{(p[0] - f.x0) / f.sx, (p[1] - f.y0) / f.sy};
            };
            std::vector<Triangle> triangles;
            double area = 0.0;
            ASSERT_EQ(t.indices.size() % 3, 0u);
            for (size_t i = 0; i < t.indices.size(); i += 3) {
                Triangle tri;
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LT(t.indices[i + k], vertexCount + t.addedVertices.size() / 2);
                    tri[k] = metres(t.indices[i + k]);
                }
                const double signedArea =
                        ((tri[1].first - tri[0].first) * (tri[2].second - tri[0].second) -
                         (tri[1].second - tri[0].second) * (tri[2].first - tri[0].first)) /
                        2.0;
                EXPECT_GE(signedArea, -1e-9 * reference) << "triangle " << i / 3 << " turned over";
                area += std::abs(signedArea);
                triangles.push_back(tri);
            }
            EXPECT_NEAR(area, reference, 1e-6 * reference);
            EXPECT_EQ(pointsCoveredTwice(triangles, minX, minY, maxX, maxY, 400), 0u);
            if (t.addedVertices.empty()) {
                // Rings that do not cross keep the triangles of their own vertices.
                std::vector<uint32_t> plain;
                ASSERT_TRUE(Tarn::triangulatePolygon(t.rings, v.data(), vertexCount, 2,
                                                     PolygonTriangulator::PlaneXY, plain));
                EXPECT_EQ(t.indices, plain);
            }
            // The same triangles over the same vertices in every frame.
            std::vector<double> added;
            for (size_t k = 0; k < t.addedVertices.size() / 2; ++k) {
                const auto [x, y] = metres(uint32_t(vertexCount + k));
                added.insert(added.end(), {x, y});
            }
            if (&f == &kFrames[0]) {
                firstIndices = t.indices;
                firstAdded = added;
                continue;
            }
            EXPECT_EQ(t.indices, firstIndices);
            ASSERT_EQ(added.size(), firstAdded.size());
            for (size_t k = 0; k < added.size(); ++k) {
                EXPECT_NEAR(added[k], firstAdded[k], 1e-6 * (maxX - minX)) << "added vertex " << k;
            }
        }
    }
}

TEST(PolygonTriangulatorCrossings, AddedVerticesCarryTheOffPlaneComponents) {
    // A bow tie in the ground plane (x, -z), rising along y and with a fourth component: the
    // crossing at (50, -50) halfway along both diagonals takes their middle values.
    const std::vector<double> xyzw = {0, 0, 0, 1, 100, 10, -100, 3, 100, 20, 0, 5, 0, 30, -100, 7};
    PolygonTriangulator t;
    t.plane = PolygonTriangulator::PlaneXZ;
    ASSERT_TRUE(t.triangulatePolygon(xyzw.data(), 4, 4));
    ASSERT_EQ(t.addedVertices.size(), 4u);
    EXPECT_DOUBLE_EQ(t.addedVertices[0], 50.0);
    EXPECT_DOUBLE_EQ(t.addedVertices[1], 5.0);
    EXPECT_DOUBLE_EQ(t.addedVertices[2], -50.0);
    EXPECT_DOUBLE_EQ(t.addedVertices[3], 2.0);
    // Two triangles, each a lobe with the crossing as its corner.
    ASSERT_EQ(t.indices.size(), 6u);
    EXPECT_EQ(std::count(t.indices.begin(), t.indices.end(), 4u), 2);

    // The free function without a list for added vertices keeps to the caller's array.
    std::vector<uint32_t> own;
    ASSERT_TRUE(Tarn::triangulatePolygon({}, xyzw.data(), 4, 4, PolygonTriangulator::PlaneXZ, own));
    for (const uint32_t index : own) {
        EXPECT_LT(index, 4u);
    }
    // A valid ring after a crossing one leaves no added vertices behind.
    const std::vector<double> square = {0, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, 1, 0, 0, -1, 1};
    ASSERT_TRUE(t.triangulatePolygon(square.data(), 4, 4));
    EXPECT_TRUE(t.addedVertices.empty());
    EXPECT_EQ(t.indices.size(), 6u);
}

TEST(PolygonTriangulatorCrossings, RingsCrossingThemselvesOverAndOverAreLeftAsTheyAre) {
    // A star of 601 points drawn through every 300th: each edge crosses nearly every other, some
    // hundred thousand crossings in all. The triangles keep to the ring's own vertices, as for a
    // caller that takes no added ones, instead of making loops by the hundred thousand.
    const int n = 601;
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * double((300 * i) % n) / n;
        v.insert(v.end(), {1000.0 * std::cos(a), 1000.0 * std::sin(a)});
    }
    PolygonTriangulator t;
    ASSERT_TRUE(t.triangulatePolygon(v.data(), n, 2));
    EXPECT_TRUE(t.addedVertices.empty());
    for (const uint32_t index : t.indices) {
        EXPECT_LT(index, uint32_t(n));
    }
}
