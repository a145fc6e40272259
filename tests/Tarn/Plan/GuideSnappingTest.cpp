#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "PlanTestView.h"
#include "Tarn/Plan/GuideSnapping.h"
#include "Tarn/Plan/Shape.h"

using namespace Tarn::Plan;
using filament::math::double3;
using PlanTest::TopView;

namespace {

// Ground point (x, 0, z) lies at pixel (100 + 10 x, 50 - 10 z).
constexpr double Far = std::numeric_limits<double>::max();

// Snapped points are the line points closest to the slanted pointer ray, so they lie near, not
// exactly at, the ground point under the pointer.
void ExpectNear(const double3& a, const double3& b, double tolerance = 0.3) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

// The lines are the reference turned about the vertical axis by k * 90 / steps degrees, each
// direction exactly so, sign included. From a diagonal reference a quarter turn of (1, 0, 1) is
// (1, 0, -1) and an eighth turn the x axis (from an axis a turn the wrong way round gives the
// same lines; from a diagonal it does not).
TEST(GuideSnapping, LinesEveryFortyFiveDegreesThroughTheBase) {
    struct Case {
        double px, py;
        int steps;
        double3 reference;
        double3 point;
        double3 direction;
    };
    const double h = std::sqrt(0.5);
    const double3 x(2, 0, 0), diagonal(2, 0, 2);
    const Case cases[] = {
            {130, 80, 2, x, {3, 0, -3}, {h, 0, -h}},        // on the diagonal
            {140, 52, 2, x, {4, 0, 0}, {1, 0, 0}},          // near the x axis
            {101, 20, 2, x, {0, 0, 3}, {0, 0, -1}},         // near the z axis (90 degrees turned)
            {130, 80, 1, x, {3, 0, 0}, {1, 0, 0}},          // a tie between x and z: the first wins
            {140, 60, 0, x, {4, 0, 0}, {1, 0, 0}},          // no steps: only the reference line
            {130, 80, 1, diagonal, {3, 0, -3}, {h, 0, -h}}, // the quarter-turned diagonal
            {130, 20, 1, diagonal, {3, 0, 3}, {h, 0, h}},   // the diagonal itself
            {140, 52, 2, diagonal, {4, 0, 0}, {1, 0, 0}},   // an eighth turn: the x axis
            {102, 10, 2, diagonal, {0, 0, 4}, {0, 0, -1}},  // three eighths: the z axis
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " steps " << c.steps
                                        << " reference " << c.reference.x << "," << c.reference.z);
        double3 point(9), direction(9);
        double distance = -1;
        ASSERT_TRUE(SnapToGuideLines(TopView(c.px, c.py), double3(0), c.reference, point, direction,
                                     distance, c.steps, Far));
        ExpectNear(point, c.point);
        EXPECT_NEAR(direction.x, c.direction.x, 1e-9);
        EXPECT_NEAR(direction.y, c.direction.y, 1e-9);
        EXPECT_NEAR(direction.z, c.direction.z, 1e-9);
        // The point lies exactly on the winning line through the base.
        EXPECT_NEAR(length(cross(point, direction)), 0.0, 1e-9);
        EXPECT_GE(distance, 0.0);
    }
}

TEST(GuideSnapping, GuideLineMissesLeaveTheOutputs) {
    double3 point(9), direction(9);
    double distance = -1;
    // 10 pixels from the only line with a tolerance of 5.
    EXPECT_FALSE(SnapToGuideLines(TopView(140, 60), double3(0), double3(1, 0, 0), point, direction,
                                  distance, 0, 5.0));
    // No direction at all.
    EXPECT_FALSE(SnapToGuideLines(TopView(140, 60), double3(1), double3(1), point, direction,
                                  distance, 2, Far));
    EXPECT_EQ(point, double3(9));
    EXPECT_EQ(direction, double3(9));
    EXPECT_EQ(distance, -1);
    // The tolerance grows with the screen scale: 10 pixels hit with 5 at scale 2.1.
    EXPECT_TRUE(SnapToGuideLines(TopView(140, 60, 2.1f), double3(0), double3(1, 0, 0), point,
                                 direction, distance, 0, 5.0));
    EXPECT_NEAR(distance, 100.0, 1e-6);
}

TEST(GuideSnapping, CandidatePointsBeforeLines) {
    GuideSet guides;
    guides.crossings.push_back({double3(0, 0, 0), 0, 1});
    guides.lines.push_back({double3(0, 0, 0), double3(2, 0, 0)});
    guides.boxMin = double3(0, 0, 0);
    guides.boxMax = double3(2, 0, 0);

    // A crossing 9.6 pixels away (1.2 radii) wins over a line under the pointer.
    GuideSnap snap;
    ASSERT_TRUE(SnapToGuideCandidates(guides, TopView(109.6, 50), snap, 8.0, false));
    EXPECT_EQ(snap.kind, GuideSnap::AtCrossing);
    EXPECT_EQ(snap.index, 0);
    ExpectNear(snap.point, double3(0), 1e-12);

    // 11 pixels is too far for the crossing: the line gives the point under the pointer.
    snap = {};
    ASSERT_TRUE(SnapToGuideCandidates(guides, TopView(111, 53), snap, 8.0, false));
    EXPECT_EQ(snap.kind, GuideSnap::OnLine);
    EXPECT_EQ(snap.index, 0);
    ExpectNear(snap.point, double3(1.1, 0, 0), 0.01);
    EXPECT_NEAR(snap.point.z, 0.0, 1e-9);

    // Past the line's end it counts only when lines are unbounded.
    snap = {};
    EXPECT_FALSE(SnapToGuideCandidates(guides, TopView(125, 50), snap, 8.0, false));
    EXPECT_EQ(snap.kind, GuideSnap::None);
    ASSERT_TRUE(SnapToGuideCandidates(guides, TopView(125, 50), snap, 8.0, true));
    ExpectNear(snap.point, double3(2.5, 0, 0));

    // Farther than the radius from everything.
    EXPECT_FALSE(SnapToGuideCandidates(guides, TopView(111, 60), snap, 8.0, true));
}

TEST(GuideSnapping, CandidatesOutsideTheirBoxAreSkippedUnlessUnbounded) {
    GuideSet guides;
    guides.crossings.push_back({double3(0, 0, 0), 0, 1});
    guides.boxMin = double3(5, 0, -6);
    guides.boxMax = double3(6, 0, -5);
    GuideSnap snap;
    EXPECT_FALSE(SnapToGuideCandidates(guides, TopView(100, 50), snap, 8.0, false));
    EXPECT_TRUE(SnapToGuideCandidates(guides, TopView(100, 50), snap, 8.0, true));
    // An empty box does not restrict.
    guides.reset();
    guides.crossings.push_back({double3(0, 0, 0), 0, 1});
    EXPECT_TRUE(SnapToGuideCandidates(guides, TopView(100, 50), snap, 8.0, false));
}

TEST(GuideSnapping, ShapeEdgeBisectorAndEdgeLine) {
    Shape square;
    square.data.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}};
    square.data.flags = Tarn::Impl::FeatureD::KindPolygons;
    square.flags |= Object::Changed;

    double3 point(9), direction(9);
    // Edge 0 runs along x; its bisector is the line x = 1.
    ASSERT_TRUE(square.snapToEdgeBisector(TopView(111, 80), 0, point, direction, 1, Far));
    ExpectNear(point, double3(1, 0, -3));
    EXPECT_NEAR(point.x, 1.0, 1e-9);
    EXPECT_NEAR(std::abs(direction.z), 1.0, 1e-9);
    // With one step the line along the edge through the middle also counts.
    ASSERT_TRUE(square.snapToEdgeBisector(TopView(140, 51), 0, point, direction, 1, Far));
    ExpectNear(point, double3(4, 0, 0));
    EXPECT_FALSE(square.snapToEdgeBisector(TopView(111, 80), 9, point, direction, 1, Far));

    ASSERT_TRUE(square.snapToEdgeLine(TopView(111, 68), 1, point, direction, 0, Far));
    ExpectNear(point, double3(2, 0, -1.8));
    EXPECT_NEAR(point.x, 2.0, 1e-9);

    Shape single;
    single.data.vertices = {{0, 0, -1}};
    ASSERT_TRUE(single.snapToEdgeLine(TopView(130, 62), 0, point, direction, 0, Far));
    ExpectNear(point, double3(3, 0, -1));
    EXPECT_NEAR(point.z, -1.0, 1e-9);
    ExpectNear(direction, double3(1, 0, 0), 1e-12);

    Shape empty;
    EXPECT_FALSE(empty.snapToEdgeBisector(TopView(130, 62), 0, point, direction, 1, Far));
    EXPECT_FALSE(empty.snapToEdgeLine(TopView(130, 62), 0, point, direction, 1, Far));
}

TEST(GuideSnapping, DragThresholdNeedsPixelsAndWorldDistance) {
    struct Case {
        double px;      // pointer x at the latest event (begin at pixel 100, 50)
        double pickedX; // latest picked point x
        int mode;
        bool beyond;
    };
    const Case cases[] = {
            {113, 1.3, 0, true},    // 13 pixels and 1.3 units
            {111, 1.1, 0, false},   // 11 pixels are not enough
            {113, 0.005, 0, false}, // the pointer moved, the picked point did not
            {100, 0.0, 1, true},    // drawing modes always count
            {100, 0.0, 5, true},    {100, 0.0, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << " mode " << c.mode);
        PickChannel channel;
        channel.atBegin.pointer = TopView(100, 50);
        channel.latest.pointer = TopView(c.px, 50);
        channel.latest.pickedPoint = double3(c.pickedX, 0, 0);
        EXPECT_EQ(IsDragBeyondThreshold(channel, c.mode), c.beyond);
    }
}

TEST(GuideSnapping, DrawingWithShiftLandsOnTheFortyFiveDegreeLines) {
    Shape drawing;
    drawing.data.vertices = {{0, 0, 0}, {2, 0, 0}};
    const double3 last(2, 0, 0);
    const double pointers[][2] = {{130, 61}, {150, 52}, {121, 10}, {105, 80}, {80, 49}};
    for (const auto& p : pointers) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        PickChannel channel;
        channel.latest.pointer = TopView(p[0], p[1]);
        channel.latest.constrainedPoint = double3(7, 7, 7);
        ASSERT_TRUE(SnapDrawingToGuides(channel, drawing, true));
        EXPECT_EQ(channel.snapping.constraint, GuideSet::ConstrainToLine);
        EXPECT_EQ(channel.snapping.constraintActive, 1);
        const double3 offset = channel.latest.constrainedPoint - last;
        const double angle = std::atan2(-offset.z, offset.x) * 180.0 / M_PI;
        EXPECT_NEAR(std::remainder(angle, 45.0), 0.0, 1e-6) << angle;
        EXPECT_NEAR(std::abs(dot(channel.snapping.direction, normalize(offset))), 1.0, 1e-9);
    }
    // Without Shift nothing is constrained.
    PickChannel channel;
    channel.latest.pointer = TopView(130, 61);
    channel.latest.constrainedPoint = double3(3, 0, -1.1);
    ASSERT_TRUE(SnapDrawingToGuides(channel, drawing, false));
    EXPECT_EQ(channel.snapping.constraint, 0u);
    EXPECT_EQ(channel.latest.constrainedPoint, double3(3, 0, -1.1));
}

TEST(GuideSnapping, SingleVertexFollowsTheShapeEdgeItSnappedTo) {
    Shape wall;
    wall.data.vertices = {{0, 0, 0}, {3, 0, -1}};
    wall.data.flags = Tarn::Impl::FeatureD::KindLines;
    wall.flags |= Object::Changed;
    Shape drawing;
    drawing.data.vertices = {{0, 0, 0}};
    drawing.links = {&wall};
    PickChannel channel;
    channel.latest.pointer = TopView(160, 70); // near (6, 0, -2) along the wall
    ASSERT_TRUE(SnapDrawingToGuides(channel, drawing, true));
    const double3 p = channel.latest.constrainedPoint;
    EXPECT_NEAR(p.x + 3 * p.z, 0.0, 1e-9); // on the wall's line
}

TEST(GuideSnapping, RectangleThirdPointIsAlwaysPerpendicular) {
    Shape drawing;
    drawing.data.vertices = {{0, 0, 0}, {2, 0, 0}};
    for (bool shift : {false, true}) {
        PickChannel channel;
        channel.latest.pointer = TopView(130, 20);
        ASSERT_TRUE(SnapTwoPointDrawingToGuides(channel, drawing, shift));
        EXPECT_EQ(channel.snapping.constraint, GuideSet::ConstrainToLine);
        EXPECT_NEAR(channel.latest.constrainedPoint.x, 2.0, 1e-9);
        EXPECT_NEAR(channel.latest.constrainedPoint.z, 3.0, 0.3);
    }
    // One vertex: only Shift constrains.
    drawing.data.vertices = {{0, 0, 0}};
    PickChannel channel;
    channel.latest.pointer = TopView(140, 51);
    channel.latest.constrainedPoint = double3(4, 0, 0.1);
    ASSERT_TRUE(SnapTwoPointDrawingToGuides(channel, drawing, false));
    EXPECT_EQ(channel.snapping.constraint, 0u);
    ExpectNear(channel.snapping.direction, normalize(double3(-4, 0, -0.1)), 1e-12);
    ASSERT_TRUE(SnapTwoPointDrawingToGuides(channel, drawing, true));
    EXPECT_EQ(channel.snapping.constraint, GuideSet::ConstrainToLine);
    EXPECT_NEAR(channel.latest.constrainedPoint.z, 0.0, 1e-9);
}
