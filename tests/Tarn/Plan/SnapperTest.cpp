/*
 * Checks which target a snapper picks for a pointer near a room outline, a route node and a
 * one-metre grid. Each case places the pointer by projecting a ground point, creates a snapper
 * with a pixel tolerance and a mask of target kinds, offers the candidates and reads the resulting
 * hit. Two rules decide: a candidate must lie within the tolerance measured in pixels, so camera
 * height matters, and the kind of target outranks its distance. The later tests cover
 * perpendicular feet, exact midpoints and the object recorded with a hit.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PlanTestView.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/Snapper.h"

using namespace Tarn::Plan;
using filament::math::double3;
using PlanTest::TopView;

namespace {

// A room of 4 x 4 m on the ground, east along x and north along -z, from the origin.
std::unique_ptr<Shape> Room() {
    // The order of the vertices fixes the indices expected below: edge 0 is the south side, 1 the
    // east, 2 the north and 3 the west side that closes the ring.
    auto room = std::make_unique<Shape>();
    room->data.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
    room->data.flags = Tarn::Impl::FeatureD::KindPolygons;
    room->flags |= Object::Changed;
    return room;
}

// The pointer over a ground point, seen from a camera at the given height (10: 10 pixels a
// metre, 20: 5 pixels a metre).
Tarn::ScreenProjectionState PointerOver(const double3& ground, double height) {
    // The first view serves only to project, so its pointer position does not matter. The height
    // has to be the same in both views, or the pixel would belong to another ground point. At
    // height 10 the point (0.3, 0, 0.1) lands on pixel (103, 49).
    const double3 pixel = TopView(0, 0, 1.0f, height).project(ground);
    return TopView(pixel.x, pixel.y, 1.0f, height);
}

} // namespace

// Several targets are in reach in many cases, to show that kind comes before distance. At (2.3, 0,
// 0.2) the edge is 2 pixels away and its midpoint 3.6, yet the midpoint wins. At (2.7, 0, 0) with
// a tolerance of 6 the midpoint is 7 pixels away from height 10 and out of reach, but 3.5 from
// height 20 and chosen over the edge under the pointer.
TEST(Snapper, TargetsByKindThenDistanceWithinPixelTolerance) {
    auto room = Room();
    GraphNode node; // a route node east of the room
    // The node stands on a crossing of the one-metre grid, so switching points off yields the same
    // place as a grid hit without an object.
    node.setPosition(double3(6, 0, -1));
    struct Case {
        const char* what;
        double3 pointer; // on the ground
        double height;
        double tolerance; // pixels
        std::uint32_t targets;
        SnapHit::Kind kind;
        double3 point;
        int index;
    } cases[] = {
            {"vertex over the grid crossing it stands on",
             {0.3, 0, 0.1},
             10,
             8,
             SnapTarget::All,
             SnapHit::Vertex,
             {0, 0, 0},
             0},
            {"midpoint over the edge through it",
             {2.3, 0, 0.2},
             10,
             8,
             SnapTarget::All,
             SnapHit::Midpoint,
             {2, 0, 0},
             0},
            {"the nearest point of an edge over a grid crossing",
             {3.15, 0, 0.3},
             10,
             8,
             SnapTarget::All,
             SnapHit::Edge,
             {3.15, 0, 0},
             0},
            {"the north edge",
             {0.9, 0, -4.4},
             10,
             8,
             SnapTarget::All,
             SnapHit::Edge,
             {0.9, 0, -4},
             2},
            {"midpoints off: the edge point",
             {2.3, 0, 0.2},
             10,
             8,
             SnapTarget::All & ~SnapTarget::Midpoints,
             SnapHit::Edge,
             {2.3, 0, 0},
             0},
            {"edges off: the grid under the edge",
             {3.15, 0, 0.3},
             10,
             8,
             SnapTarget::Vertices | SnapTarget::Grid,
             SnapHit::Grid,
             {3, 0, 0},
             -1},
            {"a grid crossing inside the room",
             {2.4, 0, -1.8},
             10,
             8,
             SnapTarget::All,
             SnapHit::Grid,
             {2, 0, -2},
             -1},
            {"grid off: nothing inside the room",
             {2.4, 0, -1.8},
             10,
             8,
             SnapTarget::All & ~SnapTarget::Grid,
             SnapHit::None,
             {0, 0, 0},
             -1},
            {"a route node over the grid crossing under it",
             {6.3, 0, -1.2},
             10,
             8,
             SnapTarget::All,
             SnapHit::Point,
             {6, 0, -1},
             -1},
            {"points off",
             {6.3, 0, -1.2},
             10,
             8,
             SnapTarget::All & ~SnapTarget::Points,
             SnapHit::Grid,
             {6, 0, -1},
             -1},
            // 1.2 m beyond the corner, beside both edges' ends: 12 pixels close in, 6 zoomed out.
            {"1.2 m from a vertex, close in: out of reach",
             {-0.85, 0, 0.85},
             10,
             8,
             SnapTarget::Vertices | SnapTarget::Edges,
             SnapHit::None,
             {0, 0, 0},
             -1},
            {"1.2 m from a vertex, zoomed out: in reach",
             {-0.85, 0, 0.85},
             20,
             8,
             SnapTarget::Vertices | SnapTarget::Edges,
             SnapHit::Vertex,
             {0, 0, 0},
             0},
            {"zoomed out with a tolerance of 4 pixels",
             {-0.85, 0, 0.85},
             20,
             4,
             SnapTarget::Vertices | SnapTarget::Edges,
             SnapHit::None,
             {0, 0, 0},
             -1},
            {"0.7 m from a midpoint, close in: the edge",
             {2.7, 0, 0},
             10,
             6,
             SnapTarget::All,
             SnapHit::Edge,
             {2.7, 0, 0},
             0},
            {"0.7 m from a midpoint, zoomed out: the midpoint",
             {2.7, 0, 0},
             20,
             6,
             SnapTarget::All,
             SnapHit::Midpoint,
             {2, 0, 0},
             0},
            {"nothing switched on", {0.3, 0, 0.1}, 10, 8, 0, SnapHit::None, {0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        const auto pointer = PointerOver(c.pointer, c.height);
        // A new snapper for each case, so no hit carries over from the one before.
        Snapper snapper(pointer.doubleRay, c.tolerance, c.targets);
        // The shape, the node and the grid are offered whatever the case switches off, so the
        // filtering is left to the mask given to the constructor.
        snapper.offerShape(*room);
        snapper.offerPoint(node.position(), &node);
        snapper.offerGrid(c.pointer, 1.0);
        const SnapHit& hit = snapper.hit();
        EXPECT_EQ(hit.kind, c.kind) << c.what;
        EXPECT_EQ(snapper.found(), c.kind != SnapHit::None) << c.what;
        // Without a hit there is no target whose point, index or object could be compared.
        if (hit.kind == SnapHit::None) continue;
        // Vertices, midpoints, points and crossings land exactly; a point along an edge is the
        // one nearest the slanted pointer ray of the perspective camera, a little aside.
        const double within = c.kind == SnapHit::Edge ? 0.02 : 1e-9;
        // The north edge shows the largest shift: the ray through (0.9, 0, -4.4) passes nearest
        // the edge at about x = 0.887, some 0.013 aside and within the 0.02 allowed.
        EXPECT_NEAR(hit.point.x, c.point.x, within) << c.what;
        EXPECT_NEAR(hit.point.y, c.point.y, within) << c.what;
        EXPECT_NEAR(hit.point.z, c.point.z, within) << c.what;
        // A vertex hit gives the number of the vertex, a midpoint or edge hit that of the edge.
        // Grid crossings and single points have no number and give -1.
        EXPECT_EQ(hit.index, c.index) << c.what;
        // The conditional needs a common type, hence the cast of the node to its base class.
        const Object* expected = c.kind == SnapHit::Grid    ? nullptr
                                 : c.kind == SnapHit::Point ? static_cast<Object*>(&node)
                                                            : room.get();
        EXPECT_EQ(hit.object, expected) << c.what;
    }
}

// The foot is where the perpendicular from the last drawn point meets an edge, and it counts only
// between the edge's ends. From (-2, 0, 3) it would fall at x = -2, outside the south edge's 0 to
// 4, so the plain edge point is returned.
TEST(Snapper, PerpendicularFootFromThePointDrawnLast) {
    auto room = Room();
    struct Case {
        const char* what;
        bool hasFrom;
        double3 from;
        SnapHit::Kind kind;
        double3 point;
    } cases[] = {
            // 0.28 m (2.8 pixels) from the foot at (1, 0, 0); the midpoint is 8.2 pixels away.
            {"the foot on the south edge", true, {1, 0, 3}, SnapHit::Perpendicular, {1, 0, 0}},
            {"nothing drawn yet: the edge", false, {0, 0, 0}, SnapHit::Edge, {1.2, 0, 0}},
            {"a foot beyond the edge's end", true, {-2, 0, 3}, SnapHit::Edge, {1.2, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto pointer = PointerOver(double3(1.2, 0, 0.2), 10);
        Snapper snapper(pointer.doubleRay, 8, SnapTarget::All);
        // The start point is set before the shape is offered, so it is known when the edges are
        // examined.
        if (c.hasFrom) snapper.setFrom(c.from);
        snapper.offerShape(*room);
        EXPECT_EQ(snapper.hit().kind, c.kind) << c.what;
        // The x of an edge hit shifts slightly with the slanted ray, but z has to be exact, since
        // the whole south edge lies at z = 0.
        EXPECT_NEAR(snapper.hit().point.x, c.point.x, 0.02) << c.what;
        EXPECT_NEAR(snapper.hit().point.z, c.point.z, 1e-9) << c.what;
        if (c.kind == SnapHit::Perpendicular) {
            EXPECT_EQ(snapper.hit().point, c.point) << c.what; // exactly the foot
            EXPECT_EQ(snapper.hit().index, 0) << c.what;
        }
    }
    // Switched off, the foot is not offered.
    const auto pointer = PointerOver(double3(1.2, 0, 0.2), 10);
    Snapper snapper(pointer.doubleRay, 8, SnapTarget::All & ~SnapTarget::Perpendicular);
    // Same pointer and start point as in the first case, so the mask alone accounts for the
    // different result.
    snapper.setFrom(double3(1, 0, 3));
    snapper.offerShape(*room);
    EXPECT_EQ(snapper.hit().kind, SnapHit::Edge);
}

TEST(Snapper, MidpointOfAnEdgeLandsExactlyAndTheOwnerIsRecorded) {
    // A room off the origin whose edge midpoints are not on the grid: the snapped point is the
    // exact middle, whatever the pointer's offset within reach.
    auto room = std::make_unique<Shape>();
    // The first edge runs from x = 1.25 to 3.75, which puts its middle at 2.5. These values are
    // exact in binary, so the point can be compared without a tolerance.
    room->data.vertices = {{1.25, 0, -0.75}, {3.75, 0, -0.75}, {3.75, 0, -2.25}};
    room->data.flags = Tarn::Impl::FeatureD::KindPolygons;
    room->flags |= Object::Changed;
    GraphNode owner; // any object that owns the shape
    // The offsets lie about 2.2 and 3.6 pixels from the midpoint, one on either side of the edge
    // and both within the 8 allowed.
    for (const double3 offset : {double3(0.2, 0, 0.1), double3(-0.3, 0, -0.2)}) {
        const auto pointer = PointerOver(double3(2.5, 0, -0.75) + offset, 10);
        Snapper snapper(pointer.doubleRay, 8, SnapTarget::All);
        // With a second argument the hit names the owner; without it, as in the tests above, it
        // names the shape itself.
        snapper.offerShape(*room, &owner);
        ASSERT_EQ(snapper.hit().kind, SnapHit::Midpoint);
        EXPECT_EQ(snapper.hit().point, double3(2.5, 0, -0.75));
        EXPECT_EQ(snapper.hit().object, &owner);
    }
    // A grid of no spacing offers nothing.
    const auto pointer = PointerOver(double3(0, 0, 0), 10);
    Snapper snapper(pointer.doubleRay, 8, SnapTarget::Grid);
    // The pointer is right over the ground origin, so the spacing of 0 and not the distance is
    // what rules out a hit.
    snapper.offerGrid(double3(0.1, 0, 0.1), 0.0);
    EXPECT_FALSE(snapper.found());
    EXPECT_STREQ(SnapHit::KindName(SnapHit::Midpoint), "midpoint");
    EXPECT_STREQ(SnapHit::KindName(SnapHit::None), "");
}
