#include "Tarn/Format/GeometryOperation.h"

#include <cmath>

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
        const auto outer = static_cast<int32_t>(f.segments.size());
        for (size_t r = 0; r < rings.size(); ++r) {
            const auto offset = static_cast<int32_t>(f.vertices.size());
            for (size_t i = 0; i + 1 < rings[r].size(); i += 2) {
                f.vertices.push_back({rings[r][i], 0.0, -rings[r][i + 1]}); // plan (x, -z)
            }
            f.segments.push_back({offset, int32_t(f.vertices.size()) - offset, Segment::Contour,
                                  r == 0 ? -1 : outer});
        }
    }
    return f;
}

std::vector<double> Square(double x, double y, double size) {
    return {x, y, x + size, y, x + size, y + size, x, y + size};
}

using Tarn::Testing::PlanArea;

int OuterRings(const Feature& f) {
    int n = 0;
    for (const Segment& s : f.segments) n += s.parent == -1 ? 1 : 0;
    return n;
}

TEST(GeometryOperationTest, ConverterRoundTripsRingsAndRefusesTwoPointFeatures) {
    GeometryOperation::GeosConverter converter(0);
    GEOSContextHandle_t context = converter.context();

    const Feature holed = Polygons({{Square(0, 0, 10), Square(2, 2, 3)}});
    GEOSGeometry* geometry = converter.toGeos(holed);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(GEOSGeomTypeId_r(context, geometry), GEOS_POLYGON);
    EXPECT_EQ(GEOSGetNumInteriorRings_r(context, geometry), 1);
    Feature back;
    ASSERT_TRUE(converter.fromGeos(geometry, back));
    GEOSGeom_destroy_r(context, geometry);
    EXPECT_EQ(back.vertices, holed.vertices); // closing coordinates added and dropped again
    EXPECT_EQ(back.segments, holed.segments);
    EXPECT_EQ(back.flags & Feature::KindMask, Feature::KindPolygons);

    Feature points;
    points.flags = Feature::KindPoints;
    points.vertices = {{0, 0, 0}, {1, 0, 0}};
    points.segments = {{0, 2, Segment::Points, -1}};
    EXPECT_EQ(converter.toGeos(points), nullptr);
    points.vertices.push_back({2, 0, 0});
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
    EXPECT_EQ(OuterRings(overlap.outputs[0]), 1);

    // The area GEOS itself gives for the union of the two squares.
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context);
    GEOSGeometry* ga = GEOSWKTReader_read_r(context, reader, "POLYGON((0 0,10 0,10 10,0 10,0 0))");
    GEOSGeometry* gb = GEOSWKTReader_read_r(context, reader, "POLYGON((5 5,15 5,15 15,5 15,5 5))");
    GEOSGeometry* gu = GEOSUnion_r(context, ga, gb);
    double expected = 0.0;
    GEOSArea_r(context, gu, &expected);
    for (GEOSGeometry* g : {ga, gb, gu}) GEOSGeom_destroy_r(context, g);
    GEOSWKTReader_destroy_r(context, reader);
    GEOS_finish_r(context);
    EXPECT_NEAR(PlanArea(overlap.outputs[0]), expected, 1e-9);
    EXPECT_NEAR(expected, 175.0, 1e-9);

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
    line.vertices = {{5, 0, 1}, {5, 0, -11}}; // plan x = 5 from y -1 to 11
    line.segments = {{0, 2, Segment::LineStrip, -1}};

    GeometryOperation::DivideRequest split;
    split.inputs = {&square, &line};
    ASSERT_TRUE(GeometryOperation::divide(split));
    EXPECT_EQ(split.cutter, &line);
    ASSERT_EQ(split.outputs.size(), 2u);
    for (const Feature& piece : split.outputs) EXPECT_NEAR(PlanArea(piece), 50.0, 1e-9);

    GeometryOperation::DivideRequest whole;
    whole.separate = false;
    whole.cutter = &line;
    whole.inputs = {&square};
    ASSERT_TRUE(GeometryOperation::divide(whole));
    ASSERT_EQ(whole.outputs.size(), 1u);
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
        if (c.distance > 0) request.inputs.pop_back();
        ASSERT_TRUE(GeometryOperation::buffer(request)) << c.what;
        ASSERT_EQ(request.outputs.size(), c.outputs) << c.what;
        double area = 0.0;
        for (const Feature& f : request.outputs) area += PlanArea(f);
        EXPECT_NEAR(area, c.area, 1e-9) << c.what;
        if (!request.outputs.empty()) EXPECT_EQ(OuterRings(request.outputs[0]), c.outerRings) << c.what;
    }

    // Round joins follow the segment quality: more segments per quadrant, closer to the circle.
    double areas[3];
    for (int quality = 1; quality <= 3; ++quality) {
        GeometryOperation::BufferRequest request;
        request.distance = 1.0;
        request.joinStyle = 1;
        request.quadrantStyle = quality;
        request.inputs = {&a};
        ASSERT_TRUE(GeometryOperation::buffer(request));
        ASSERT_EQ(request.outputs.size(), 1u);
        areas[quality - 1] = PlanArea(request.outputs[0]);
    }
    const double circle = 100.0 + 40.0 + M_PI;
    EXPECT_LT(areas[0], areas[1]);
    EXPECT_LT(areas[1], areas[2]);
    EXPECT_LT(areas[2], circle);
    EXPECT_NEAR(areas[2], circle, 0.01);
}

TEST(GeometryOperationTest, SelfCrossingAreasAreRefusedWithoutOutput) {
    const Feature bowtie = Polygons({{{0, 0, 10, 10, 10, 0, 0, 10}}});
    const Feature square = Polygons({{Square(0, 0, 10)}});
    GeometryOperation::OverlayRequest unite;
    unite.inputs = {&square, &bowtie};
    EXPECT_FALSE(GeometryOperation::unite(unite));
    EXPECT_TRUE(unite.outputs.empty());

    Feature line;
    line.flags = Feature::KindLines;
    line.vertices = {{5, 0, 1}, {5, 0, -11}};
    line.segments = {{0, 2, Segment::LineStrip, -1}};
    GeometryOperation::DivideRequest divide;
    divide.cutter = &line;
    divide.inputs = {&bowtie};
    EXPECT_FALSE(GeometryOperation::divide(divide));
    EXPECT_TRUE(divide.outputs.empty());
}

} // namespace
} // namespace Tarn
