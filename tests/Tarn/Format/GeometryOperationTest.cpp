/*
 * Tests the geometry operations that run features through GEOS: union, difference, intersection,
 * symmetric difference, division, buffering, line merging and polygonizing. Helpers build the
 * inputs from plan coordinates, with plan y stored as -z. A request holds pointers to its input
 * features, so these have to outlive the call, which returns whether it succeeded and puts its
 * results into the request's outputs. The tests judge those results mainly by their total plan
 * area and their number of outer rings, worked out by hand or taken from GEOS through its C
 * interface. Many run both with and without the separate flag, which chooses between one feature
 * per part and a single combined one.
 */
#include "Tarn/Format/GeometryOperation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <geos_c.h>
#include <gtest/gtest.h>

#include "PlanArea.h"

namespace Tarn {
namespace {

using Feature = Impl::FeatureD;
using Segment = Impl::FeatureSegment;

// A polygons feature: one ring per list, rings after the first of a list are holes of it.
Feature Polygons(const std::vector<std::vector<std::vector<double>>>& polygons) {
    Feature f;
    f.flags = Feature::KindPolygons;
    for (const auto& rings : polygons) {
        // Parents are segment indices within the whole feature, so the index of this polygon's
        // outer ring is noted before any of its rings is added. If the first polygon has one hole,
        // the second polygon's outer ring is segment 2 and its holes name 2.
        const auto outer = static_cast<int32_t>(f.segments.size());
        for (size_t r = 0; r < rings.size(); ++r) {
            const auto offset = static_cast<int32_t>(f.vertices.size());
            // Numbers are read in pairs, and the bound ignores an odd one at the end.
            for (size_t i = 0; i + 1 < rings[r].size(); i += 2) {
                f.vertices.push_back({rings[r][i], 0.0, -rings[r][i + 1]}); // plan (x, -z)
            }
            f.segments.push_back({offset, int32_t(f.vertices.size()) - offset, Segment::Contour,
                                  r == 0 ? -1 : outer});
        }
    }
    return f;
}

// Four corners, counter-clockwise in plan, without repeating the first. The converter adds the
// closing coordinate that GEOS requires.
std::vector<double> Square(double x, double y, double size) {
    return {x, y, x + size, y, x + size, y + size, x, y + size};
}

using Tarn::Testing::PlanArea;

// The area GEOS gives a point buffered with the radius and segments per quadrant.
double GeosAreaOfBufferedPoint(double radius, int quadrantSegments) {
    // Gives the tests a reference with the same corner count as the buffer under test. With 16
    // segments per quadrant the disc is a polygon of 64 corners whose area is about 3.1365, too
    // far from pi for a tight comparison. Both geometries are destroyed before the context they
    // were made with is finished.
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSGeometry* point = GEOSGeom_createPointFromXY_r(context, 0.0, 0.0);
    GEOSGeometry* disc = GEOSBuffer_r(context, point, radius, quadrantSegments);
    double area = 0.0;
    GEOSArea_r(context, disc, &area);
    GEOSGeom_destroy_r(context, disc);
    GEOSGeom_destroy_r(context, point);
    GEOS_finish_r(context);
    return area;
}

// Counts the segments without a parent. Strips and point segments have none either, so the number
// means outer rings only for polygon features.
int OuterRings(const Feature& f) {
    int n = 0;
    for (const Segment& s : f.segments) n += s.parent == -1 ? 1 : 0;
    return n;
}

TEST(GeometryOperationTest, ConverterRoundTripsRingsAndRefusesTwoPointFeatures) {
    GeometryOperation::GeosConverter converter(0);
    // Geometries made by the converter belong to its context, so the checks and the destroy calls
    // below use that same context.
    GEOSContextHandle_t context = converter.context();

    const Feature holed = Polygons({{Square(0, 0, 10), Square(2, 2, 3)}});
    // The caller owns the returned geometry and destroys it once it has been converted back.
    GEOSGeometry* geometry = converter.toGeos(holed);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(GEOSGeomTypeId_r(context, geometry), GEOS_POLYGON);
    EXPECT_EQ(GEOSGetNumInteriorRings_r(context, geometry), 1);
    Feature back;
    ASSERT_TRUE(converter.fromGeos(geometry, back));
    GEOSGeom_destroy_r(context, geometry);
    EXPECT_EQ(back.vertices, holed.vertices); // closing coordinates added and dropped again
    EXPECT_EQ(back.segments, holed.segments);
    // Only the kind bits are compared, so other flag bits may differ after the round trip.
    EXPECT_EQ(back.flags & Feature::KindMask, Feature::KindPolygons);

    Feature points;
    points.flags = Feature::KindPoints;
    points.vertices = {{0, 0, 0}, {1, 0, 0}};
    points.segments = {{0, 2, Segment::Points, -1}};
    // Two points are refused with a null geometry, while the same feature with a third point
    // converts to a multipoint.
    EXPECT_EQ(converter.toGeos(points), nullptr);
    points.vertices.push_back({2, 0, 0});
    // The segment's count has to follow the added vertex, since it says how many vertices belong
    // to the segment.
    points.segments[0].count = 3;
    geometry = converter.toGeos(points);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(GEOSGeomTypeId_r(context, geometry), GEOS_MULTIPOINT);
    GEOSGeom_destroy_r(context, geometry);
}

TEST(GeometryOperationTest, UniteMatchesTheEngineAndSplitsOnRequest) {
    const Feature a = Polygons({{Square(0, 0, 10)}});
    const Feature b = Polygons({{Square(5, 5, 10)}});
    GeometryOperation::OverlayRequest overlap;
    overlap.inputs = {&a, &b};
    ASSERT_TRUE(GeometryOperation::unite(overlap));
    ASSERT_EQ(overlap.outputs.size(), 1u);
    // The squares overlap, so their outlines merge into a single ring.
    EXPECT_EQ(OuterRings(overlap.outputs[0]), 1);

    // The area GEOS itself gives for the union of the two squares.
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context);
    // Unlike the rings of a feature, WKT rings have to repeat their first point at the end.
    GEOSGeometry* ga = GEOSWKTReader_read_r(context, reader, "POLYGON((0 0,10 0,10 10,0 10,0 0))");
    GEOSGeometry* gb = GEOSWKTReader_read_r(context, reader, "POLYGON((5 5,15 5,15 15,5 15,5 5))");
    GEOSGeometry* gu = GEOSUnion_r(context, ga, gb);
    double expected = 0.0;
    GEOSArea_r(context, gu, &expected);
    // The geometries and the reader have to go before the context that made them.
    for (GEOSGeometry* g : {ga, gb, gu}) GEOSGeom_destroy_r(context, g);
    GEOSWKTReader_destroy_r(context, reader);
    GEOS_finish_r(context);
    EXPECT_NEAR(PlanArea(overlap.outputs[0]), expected, 1e-9);
    // Each square has area 100 and they share the 5 x 5 corner, so the union is 200 - 25 = 175.
    // This also checks the reference value itself.
    EXPECT_NEAR(expected, 175.0, 1e-9);

    // This square starts at x = 20, well clear of the first, so nothing merges and the areas add
    // up to 100 + 16 = 116. Separate outputs give one feature for each square, and a combined
    // output gives one feature with two outer rings.
    const Feature far = Polygons({{Square(20, 0, 4)}});
    for (bool separate : {false, true}) {
        GeometryOperation::OverlayRequest disjoint;
        disjoint.separate = separate;
        disjoint.inputs = {&a, &far};
        ASSERT_TRUE(GeometryOperation::unite(disjoint));
        ASSERT_EQ(disjoint.outputs.size(), separate ? 2u : 1u);
        double area = 0.0;
        for (const Feature& f : disjoint.outputs) area += PlanArea(f);
        EXPECT_NEAR(area, 116.0, 1e-9);
        if (!separate) {
            EXPECT_EQ(OuterRings(disjoint.outputs[0]), 2);
        }
    }
}

TEST(GeometryOperationTest, DividePicksTheCutterAndKeepsOnlyPiecesOfAreas) {
    const Feature square = Polygons({{Square(0, 0, 10)}});
    Feature line;
    line.flags = Feature::KindLines;
    // The line passes the square by 1 at both ends, so it cuts right through and leaves two halves
    // of 5 x 10.
    line.vertices = {{5, 0, 1}, {5, 0, -11}}; // plan x = 5 from y -1 to 11
    line.segments = {{0, 2, Segment::LineStrip, -1}};

    GeometryOperation::DivideRequest split;
    split.inputs = {&square, &line};
    ASSERT_TRUE(GeometryOperation::divide(split));
    // No cutter was set, so the operation chose one from the inputs and reported it here. The line
    // is taken although it comes second.
    EXPECT_EQ(split.cutter, &line);
    ASSERT_EQ(split.outputs.size(), 2u);
    for (const Feature& piece : split.outputs) EXPECT_NEAR(PlanArea(piece), 50.0, 1e-9);

    GeometryOperation::DivideRequest whole;
    whole.separate = false;
    // With the cutter given in advance, the inputs hold only what is to be divided.
    whole.cutter = &line;
    whole.inputs = {&square};
    ASSERT_TRUE(GeometryOperation::divide(whole));
    ASSERT_EQ(whole.outputs.size(), 1u);
    // The halves share an edge but are not merged again: the combined feature keeps one outer ring
    // for each.
    EXPECT_EQ(OuterRings(whole.outputs[0]), 2);
    EXPECT_NEAR(PlanArea(whole.outputs[0]), 100.0, 1e-9);

    // Two squares: the first one is the cutter and its outline divides the second.
    const Feature other = Polygons({{Square(5, 5, 10)}});
    GeometryOperation::DivideRequest byArea;
    byArea.inputs = {&square, &other};
    ASSERT_TRUE(GeometryOperation::divide(byArea));
    EXPECT_EQ(byArea.cutter, &square);
    double area = 0.0;
    for (const Feature& piece : byArea.outputs) area += PlanArea(piece);
    EXPECT_EQ(byArea.outputs.size(), 2u);
    // The first square's outline splits the second into the shared 5 x 5 corner and an L-shaped
    // rest, 25 + 75 = 100. The cutter's own area is not part of the output.
    EXPECT_NEAR(area, 100.0, 1e-9);
}

TEST(GeometryOperationTest, BufferGrowsEachInputAndCombinesUnlessSeparate) {
    const Feature a = Polygons({{Square(0, 0, 10)}});
    const Feature b = Polygons({{Square(8, 0, 10)}}); // its buffer overlaps a's
    const Feature gone = Polygons({{Square(50, 0, 1)}});
    struct Case {
        const char* what;
        bool separate;
        double distance;
        std::size_t outputs;
        int outerRings; // of the first output
        double area;    // of all outputs
    };
    // Growing a square of side 10 by 1 with mitred corners gives 12 x 12 = 144. The grown squares
    // overlap between x = 7 and x = 11, yet the total stays 288 because they are not merged.
    // Shrinking by 6 takes more than half the side and leaves nothing, which yields no feature
    // when separate but one empty feature when combined.
    const Case cases[] = {
            {"separate", true, 1.0, 2, 1, 2 * 144.0},
            {"combined: overlapping parts stay apart", false, 1.0, 1, 2, 2 * 144.0},
            {"shrunk away: nothing", true, -6.0, 0, 0, 0.0},
            {"combined and shrunk away: one empty output", false, -6.0, 1, 0, 0.0},
    };
    for (const Case& c : cases) {
        GeometryOperation::BufferRequest request;
        request.distance = c.distance;
        request.joinStyle = 2; // mitre: square corners stay square
        request.separate = c.separate;
        request.inputs = {&a, &b, &gone};
        // The small square is there only for the shrinking cases. When growing, it would add a
        // third result of 3 x 3 = 9 to the expected numbers.
        if (c.distance > 0) request.inputs.pop_back();
        ASSERT_TRUE(GeometryOperation::buffer(request)) << c.what;
        ASSERT_EQ(request.outputs.size(), c.outputs) << c.what;
        double area = 0.0;
        for (const Feature& f : request.outputs) area += PlanArea(f);
        EXPECT_NEAR(area, c.area, 1e-9) << c.what;
        // The separate shrinking case has no output whose rings could be counted.
        if (!request.outputs.empty()) {
            EXPECT_EQ(OuterRings(request.outputs[0]), c.outerRings) << c.what;
        }
    }

    // Round joins follow the segment quality: more segments per quadrant, closer to the circle.
    double areas[3];
    for (int quality = 1; quality <= 3; ++quality) {
        GeometryOperation::BufferRequest request;
        request.distance = 1.0;
        // Join style 1 rounds the corners, which is what makes the segment quality show up in the
        // area.
        request.joinStyle = 1;
        request.quadrantStyle = quality;
        request.inputs = {&a};
        ASSERT_TRUE(GeometryOperation::buffer(request));
        ASSERT_EQ(request.outputs.size(), 1u);
        areas[quality - 1] = PlanArea(request.outputs[0]);
    }
    // The square itself, a strip of 10 x 1 along each of its four sides, and four quarter circles
    // of radius 1 that together make one disc. Straight segments cut across the arcs from the
    // inside, so each measured area stays below this value and approaches it as the quality rises.
    const double circle = 100.0 + 40.0 + M_PI;
    EXPECT_LT(areas[0], areas[1]);
    EXPECT_LT(areas[1], areas[2]);
    EXPECT_LT(areas[2], circle);
    EXPECT_NEAR(areas[2], circle, 0.01);
}

// Area of a WKT geometry, or of an operation over two, as GEOS itself gives it.
double GeosArea(const char* wkt, const char* other = nullptr,
                GEOSGeometry* (*op)(GEOSContextHandle_t, const GEOSGeometry*,
                                    const GEOSGeometry*) = nullptr) {
    // Without an operation the area of the first geometry is measured. An operation needs the
    // second text as well, because it is called with both geometries.
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context);
    GEOSGeometry* a = GEOSWKTReader_read_r(context, reader, wkt);
    GEOSGeometry* b = other != nullptr ? GEOSWKTReader_read_r(context, reader, other) : nullptr;
    GEOSGeometry* r = op != nullptr ? op(context, a, b) : nullptr;
    double area = 0.0;
    GEOSArea_r(context, r != nullptr ? r : a, &area);
    // The second geometry and the result are null when they were not asked for, so they are
    // skipped. The rest is destroyed before the context is finished.
    for (GEOSGeometry* g : {a, b, r}) {
        if (g != nullptr) GEOSGeom_destroy_r(context, g);
    }
    GEOSWKTReader_destroy_r(context, reader);
    GEOS_finish_r(context);
    return area;
}

// The line counterpart of Polygons: each list is one strip of x, y pairs, and every strip stands
// alone with parent -1. The list {-5, 5, 15, 5} becomes the vertices (-5, 0, -5) and (15, 0, -5).
Feature Lines(const std::vector<std::vector<double>>& strips) {
    Feature f;
    f.flags = Feature::KindLines;
    for (const auto& strip : strips) {
        const auto offset = static_cast<int32_t>(f.vertices.size());
        for (size_t i = 0; i + 1 < strip.size(); i += 2)
            f.vertices.push_back({strip[i], 0.0, -strip[i + 1]});
        f.segments.push_back({offset, int32_t(f.vertices.size()) - offset, Segment::LineStrip, -1});
    }
    return f;
}

TEST(GeometryOperationTest, DifferenceFoldsAndKeepsHoles) {
    const Feature outer = Polygons({{Square(0, 0, 10)}});
    const Feature inner = Polygons({{Square(2, 2, 3)}});
    GeometryOperation::OverlayRequest holed;
    holed.inputs = {&outer, &inner};
    ASSERT_TRUE(GeometryOperation::difference(holed));
    ASSERT_EQ(holed.outputs.size(), 1u);
    const Feature& ring = holed.outputs[0];
    // The inner square touches no edge of the outer one, so it becomes a hole: a second segment
    // whose parent is the first.
    ASSERT_EQ(ring.segments.size(), 2u);
    EXPECT_EQ(ring.segments[0].parent, -1);
    EXPECT_EQ(ring.segments[1].parent, 0);
    EXPECT_NEAR(PlanArea(ring),
                GeosArea("POLYGON((0 0,10 0,10 10,0 10,0 0))", "POLYGON((2 2,5 2,5 5,2 5,2 2))",
                         GEOSDifference_r),
                1e-9);
    // 100 less the 3 x 3 hole leaves 91.
    EXPECT_NEAR(PlanArea(ring), 91.0, 1e-9);

    // The holed square as the second input removes only its ring-shaped area.
    GeometryOperation::OverlayRequest rest;
    // The ring is a reference into the outputs of the earlier request, which therefore has to stay
    // alive and unchanged while this one runs.
    rest.inputs = {&outer, &ring};
    ASSERT_TRUE(GeometryOperation::difference(rest));
    ASSERT_EQ(rest.outputs.size(), 1u);
    // Subtracting the holed square leaves exactly what its hole spared, 3 x 3 = 9. If holes were
    // ignored on input, nothing would be left.
    EXPECT_NEAR(PlanArea(rest.outputs[0]), 9.0, 1e-9);

    // Three squares: the first minus both others.
    const Feature left = Polygons({{Square(-5, 0, 8)}});
    const Feature right = Polygons({{Square(7, 0, 8)}});
    GeometryOperation::OverlayRequest three;
    three.inputs = {&outer, &left, &right};
    ASSERT_TRUE(GeometryOperation::difference(three));
    ASSERT_EQ(three.outputs.size(), 1u);
    // Each of the two squares reaches 3 into the first one over a height of 8 and takes away 24.
    // They do not overlap each other, so the losses simply add up.
    EXPECT_NEAR(PlanArea(three.outputs[0]), 100.0 - 24.0 - 24.0, 1e-9);

    // Nothing left after the first subtraction: nothing appended (the third input is not used).
    const Feature cover = Polygons({{Square(-1, -1, 12)}});
    GeometryOperation::OverlayRequest gone;
    gone.inputs = {&outer, &cover, &right};
    // An empty result is still a success: the call returns true and the outputs stay empty.
    ASSERT_TRUE(GeometryOperation::difference(gone));
    EXPECT_TRUE(gone.outputs.empty());
}

TEST(GeometryOperationTest, IntersectionsAndSymmetricDifferences) {
    const Feature a = Polygons({{Square(0, 0, 10)}});
    const Feature b = Polygons({{Square(5, 5, 10)}});
    const Feature far = Polygons({{Square(20, 20, 4)}});

    GeometryOperation::OverlayRequest disjoint;
    disjoint.inputs = {&a, &far};
    ASSERT_TRUE(GeometryOperation::intersection(disjoint));
    // Inputs that share nothing give no feature at all, and the call still succeeds.
    EXPECT_TRUE(disjoint.outputs.empty());

    GeometryOperation::OverlayRequest common;
    common.inputs = {&a, &b};
    ASSERT_TRUE(GeometryOperation::intersection(common));
    ASSERT_EQ(common.outputs.size(), 1u);
    // The squares share the region from 5 to 10 on both axes, 5 x 5 = 25.
    EXPECT_NEAR(PlanArea(common.outputs[0]), 25.0, 1e-9);

    for (bool separate : {false, true}) {
        GeometryOperation::OverlayRequest symmetric;
        symmetric.separate = separate;
        symmetric.inputs = {&a, &b};
        ASSERT_TRUE(GeometryOperation::symmetricDifference(symmetric));
        // Taking away the shared corner leaves two L-shaped parts of 75 that meet only at the
        // points (10, 5) and (5, 10). They therefore stay two polygons, in two features or in one.
        ASSERT_EQ(symmetric.outputs.size(), separate ? 2u : 1u);
        double area = 0.0;
        for (const Feature& f : symmetric.outputs) area += PlanArea(f);
        EXPECT_NEAR(area,
                    GeosArea("POLYGON((0 0,10 0,10 10,0 10,0 0))",
                             "POLYGON((5 5,15 5,15 15,5 15,5 5))", GEOSSymDifference_r),
                    1e-9);
    }

    // A line through the square and a line touching its corner: a collection of a line and a
    // point, always one feature per member.
    const Feature strokes = Lines({{-5, 5, 15, 5}, {10, 10, 12, 12}});
    GeometryOperation::OverlayRequest mixed;
    mixed.inputs = {&a, &strokes};
    ASSERT_TRUE(GeometryOperation::intersection(mixed));
    ASSERT_EQ(mixed.outputs.size(), 2u);
    std::vector<std::string> kinds;
    for (const Feature& f : mixed.outputs) kinds.push_back(f.typeName());
    // Sorting keeps the check independent of the order in which the members are returned.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"FeatureLineString", "FeaturePoint"}));

    // The float record computes the same.
    Impl::FeatureF fa, fb;
    for (const Feature* from : {&a, &b}) {
        // Comparing addresses picks the float feature that belongs to the input being copied.
        Impl::FeatureF& to = from == &a ? fa : fb;
        to.flags = from->flags;
        to.segments = from->segments;
        for (const auto& v : from->vertices)
            to.vertices.push_back({float(v.x), float(v.y), float(v.z)});
    }
    GeometryOperation::OverlayRequestF floats;
    floats.inputs = {&fa, &fb};
    ASSERT_TRUE(GeometryOperation::intersection(floats));
    ASSERT_EQ(floats.outputs.size(), 1u);
    // The shared square has four corners, and the closing coordinate of the GEOS ring is not kept.
    EXPECT_EQ(floats.outputs[0].vertices.size(), 4u);
    EXPECT_EQ(std::string(floats.outputs[0].typeName()), "FeaturePolygon");
}

TEST(GeometryOperationTest, BufferGrowsEachInput) {
    Feature p1, p2;
    for (Feature* p : {&p1, &p2}) {
        p->flags = Feature::KindPoints;
        // Each feature is a single point, which is accepted as an input here.
        p->segments = {{0, 1, Segment::Points, -1}};
    }
    p1.vertices = {{0, 0, 0}};
    p2.vertices = {{1.5, 0, 0}};
    for (bool separate : {false, true}) {
        GeometryOperation::BufferRequest request;
        request.distance = 1.0;
        request.quadrantStyle = 2; // 16 segments per quadrant
        request.separate = separate;
        request.inputs = {&p1, &p2};
        ASSERT_TRUE(GeometryOperation::buffer(request));
        ASSERT_EQ(request.outputs.size(), separate ? 2u : 1u);
        const Feature& first = request.outputs[0];
        EXPECT_EQ(OuterRings(first), separate ? 1 : 2); // overlapping discs stay apart
        // 16 segments in each of four quadrants make 64 vertices, again without a repeated closing
        // one.
        EXPECT_EQ(first.segments[0].count, 64);
        double area = 0.0;
        for (const Feature& f : request.outputs) area += PlanArea(f);
        // The points are 1.5 apart and the discs have radius 1, so they overlap. Expecting twice
        // the area of one disc shows that the shared part is counted for each input.
        const double disc = GeosAreaOfBufferedPoint(1.0, 16);
        EXPECT_NEAR(area, 2.0 * disc, 1e-9);
    }

    // A ring of fewer than three corners never reaches the engine; the rest is buffered.
    Feature thin = Polygons({{{0, 0, 1, 0}}, {Square(5, 5, 1)}});
    GeometryOperation::BufferRequest request;
    request.distance = 0.0;
    request.inputs = {&thin};
    ASSERT_TRUE(GeometryOperation::buffer(request));
    ASSERT_EQ(request.outputs.size(), 1u);
    EXPECT_NEAR(PlanArea(request.outputs[0]), 1.0, 1e-9);
}

// A single-sided buffer grows a line on its left side only (the side a walk along it has on its
// left); a two-sided one grows both. A negative distance takes the right side.
TEST(GeometryOperationTest, SingleSidedBufferGrowsOneSideOfALine) {
    const Feature line = Lines({{0, 0, 10, 0}}); // along +x: its left is +y
    struct Case {
        const char* what;
        bool singleSided;
        double distance;
        double area;
        double minY, maxY; // of the result
    };
    // The line is 10 long, so growing both sides by 1 gives 10 x 2 = 20 and growing one side gives
    // 10. The sign of the distance moves the one-sided band from y 0 to 1 over to y -1 to 0, which
    // the area alone would not show.
    const Case cases[] = {{"two-sided", false, 1.0, 20.0, -1.0, 1.0},
                          {"single-sided, left", true, 1.0, 10.0, 0.0, 1.0},
                          {"single-sided, right", true, -1.0, 10.0, -1.0, 0.0}};
    for (const Case& c : cases) {
        GeometryOperation::BufferRequest request;
        request.distance = c.distance;
        request.endCapStyle = 2; // flat: the band ends where the line does
        request.joinStyle = 2;
        request.singleSided = c.singleSided;
        request.inputs = {&line};
        ASSERT_TRUE(GeometryOperation::buffer(request)) << c.what;
        ASSERT_EQ(request.outputs.size(), 1u) << c.what;
        const Feature& band = request.outputs[0];
        EXPECT_NEAR(PlanArea(band), c.area, 1e-9) << c.what;
        ASSERT_FALSE(band.vertices.empty()) << c.what;
        // The start values lie far outside the band, so the first vertex replaces both.
        double minY = 1e9, maxY = -1e9;
        for (const auto& v : band.vertices) {
            minY = std::min(minY, -v.z); // plan y is -z
            maxY = std::max(maxY, -v.z);
        }
        EXPECT_NEAR(minY, c.minY, 1e-9) << c.what;
        EXPECT_NEAR(maxY, c.maxY, 1e-9) << c.what;
    }
}

TEST(GeometryOperationTest, LineWorkMergesAndPolygonizes) {
    // The first two strokes meet at (5, 0) and can be joined, while the third lies apart and stays
    // a line of its own.
    const Feature strokes = Lines({{0, 0, 5, 0}, {5, 0, 5, 5}, {20, 0, 21, 0}});
    GeometryOperation::OverlayRequest merge;
    merge.separate = true;
    merge.inputs = {&strokes};
    ASSERT_TRUE(GeometryOperation::lineMerge(merge));
    ASSERT_EQ(merge.outputs.size(), 2u);
    size_t vertices = 0;
    for (const Feature& f : merge.outputs) vertices += f.vertices.size();
    // Three vertices for the joined line and two for the lone one; left unjoined, the three
    // strokes would have six.
    EXPECT_EQ(vertices, 5u); // the two joined strokes share their middle vertex

    // Three crossing lines with loose ends, noded first: the triangle they enclose.
    const Feature crossing = Lines({{-2, 0, 12, 0}, {12, -2, -2, 12}, {0, -2, 0, 12}});
    GeometryOperation::OverlayRequest polygonize;
    polygonize.inputs = {&crossing};
    ASSERT_TRUE(GeometryOperation::polygonizeUnion(polygonize));
    ASSERT_EQ(polygonize.outputs.size(), 1u);
    EXPECT_EQ(OuterRings(polygonize.outputs[0]), 1);
    EXPECT_NEAR(PlanArea(polygonize.outputs[0]), 50.0, 1e-9);

    // A square's outline and a line across it: only a valid polygonal set is formed, so of the
    // two halves that share an edge one is kept.
    const Feature square = Polygons({{Square(0, 0, 10)}});
    const Feature across = Lines({{5, -2, 5, 12}});
    GeometryOperation::OverlayRequest halves;
    halves.inputs = {&square, &across};
    ASSERT_TRUE(GeometryOperation::polygonizeUnion(halves));
    ASSERT_EQ(halves.outputs.size(), 1u);
    // The line at x = 5 makes two halves of 5 x 10, so an area of 50 shows that just one was kept.
    EXPECT_NEAR(PlanArea(halves.outputs[0]), 50.0, 1e-9);

    // No line work: one empty feature for the empty combined result.
    Feature two;
    two.flags = Feature::KindPoints;
    two.vertices = {{0, 0, 0}, {1, 0, 0}};
    GeometryOperation::OverlayRequest none;
    none.inputs = {&two};
    ASSERT_TRUE(GeometryOperation::polygonizeUnion(none));
    ASSERT_EQ(none.outputs.size(), 1u);
    // The call succeeds even without a single line to work on, and its one output has no vertices.
    EXPECT_TRUE(none.outputs[0].vertices.empty());
}

TEST(GeometryOperationTest, SelfCrossingAreasAreRefusedWithoutOutput) {
    // The outline runs (0, 0), (10, 10), (10, 0), (0, 10), so its two diagonals cross at (5, 5).
    const Feature bowtie = Polygons({{{0, 0, 10, 10, 10, 0, 0, 10}}});
    const Feature square = Polygons({{Square(0, 0, 10)}});
    GeometryOperation::OverlayRequest unite;
    unite.inputs = {&square, &bowtie};
    // One invalid input fails the whole union, even though the square beside it is valid, and no
    // partial result is left in the outputs.
    EXPECT_FALSE(GeometryOperation::unite(unite));
    EXPECT_TRUE(unite.outputs.empty());

    Feature line;
    line.flags = Feature::KindLines;
    line.vertices = {{5, 0, 1}, {5, 0, -11}};
    line.segments = {{0, 2, Segment::LineStrip, -1}};
    GeometryOperation::DivideRequest divide;
    // Setting the cutter makes the bow-tie the area to be divided, so the refusal concerns the
    // area and not the choice of a cutter.
    divide.cutter = &line;
    divide.inputs = {&bowtie};
    EXPECT_FALSE(GeometryOperation::divide(divide));
    EXPECT_TRUE(divide.outputs.empty());
}

} // namespace
} // namespace Tarn
