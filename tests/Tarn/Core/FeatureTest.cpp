/*
 * Checks what a feature reports about itself: its type name, its outer contours and its JSON text.
 * A feature holds flags, vertices, segments and indices; a segment names a run of vertices by
 * offset and count, and a hole names its outer contour by segment index. The type name follows
 * from the flags together with the vertices and segments, and appears again in the JSON.
 */
#include "Tarn/Core/Feature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tarn::Impl::FeatureD;
using Tarn::Impl::FeatureF;
using Tarn::Impl::FeatureSegment;

namespace {

// The vertices keep their default coordinates, since the tests using this helper depend only on
// how many there are.
FeatureD makeFeature(uint32_t flags, size_t vertexCount, std::vector<FeatureSegment> segments) {
    FeatureD f;
    f.flags = flags;
    f.vertices.resize(vertexCount);
    f.segments = std::move(segments);
    return f;
}

} // namespace

TEST(Feature, TypeNameFollowsTheFirstMatchingRule) {
    // The last field is the parent's index in the segment list, with -1 for none: `hole` lies in
    // segment 0, so `outer` must come first in the list.
    const FeatureSegment outer{0, 3, FeatureSegment::Contour, -1};
    const FeatureSegment hole{3, 3, FeatureSegment::Contour, 0};
    const FeatureSegment line{0, 2, FeatureSegment::LineStrip, -1};
    struct Case {
        const char* expected;
        FeatureD feature;
    };
    // For polygons only contours without a parent are counted: an outer contour with a hole is
    // still one polygon, two outer ones make a multi-polygon, and a lone contour with parent 1
    // gives no polygon at all.
    const Case cases[] = {
            {"Unknwon", FeatureD{}},
            {"FeaturePoint", makeFeature(1, 1, {})},
            {"Unknwon", makeFeature(1, 2, {})},
            {"FeatureMultiPoint", makeFeature(1, 3, {})},
            {"FeatureLineString", makeFeature(1 | 2, 2, {line})},
            {"FeatureLineString", makeFeature(2, 3, {{0, 3, 0x10 | 0x8, -1}})},
            {"FeatureMultiLineString", makeFeature(2, 4, {line, {2, 2, 4, -1}})},
            {"Unknwon", makeFeature(2, 0, {})},
            {"FeaturePolygon", makeFeature(4, 3, {outer})},
            {"FeaturePolygon", makeFeature(4, 6, {outer, hole})},
            {"FeatureMultiPolygon", makeFeature(4, 6, {outer, {3, 3, 8, -1}})},
            {"Unknwon", makeFeature(4, 3, {{0, 3, 8, 1}})},
            {"Unknwon", makeFeature(8, 1, {{0, 1, 0x10, -1}})},
    };
    for (const Case& c : cases) {
        // The cases carry no names, so the JSON of the feature identifies the one that failed.
        SCOPED_TRACE(c.feature.toJson());
        EXPECT_STREQ(c.feature.typeName(), c.expected);
    }
}

TEST(Feature, SegmentNamesAndOuterContours) {
    // The kind is a set of bits tested in a fixed order, so 0x4 | 0x8 is a LineStrip and 0x80 |
    // 0x20 a SplineArc. Bit 0x10 has no name of its own and does not hide the contour bit.
    const std::pair<int32_t, const char*> names[] = {
            {0x2, "Points"},
            {0x4, "LineStrip"},
            {0x8, "Contour"},
            {0x4 | 0x8, "LineStrip"},
            {0x20, "SplineArc"},
            {0x40, "SplineBezierQuadratic"},
            {0x80, "SplineBezierCubic"},
            {0x80 | 0x20, "SplineArc"},
            {0, "Unknown"},
            {0x1, "Unknown"},
            {0x10, "Unknown"},
            {0x100, "Unknown"},
            {0x10 | 0x8, "Contour"},
    };
    for (const auto& [kind, name] : names) {
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_STREQ((FeatureSegment{0, 0, kind, -1}.typeName()), name) << kind;
    }

    // The argument counts outer contours and the result is a segment index: contour 1 is segment
    // 2, because segment 1 is a hole. A number out of range gives -1.
    FeatureD f = makeFeature(4, 9, {{0, 3, 8, -1}, {3, 3, 8, 0}, {6, 3, 8, -1}});
    EXPECT_EQ(f.outerContourIndex(0), 0);
    EXPECT_EQ(f.outerContourIndex(1), 2);
    EXPECT_EQ(f.outerContourIndex(2), -1);
    EXPECT_EQ(f.outerContourIndex(-1), -1);
    EXPECT_EQ(FeatureD{}.outerContourIndex(0), -1);
    EXPECT_EQ(f.segmentCount(), 3u);
    EXPECT_EQ(f.vertexCount(), 9u);
}

TEST(Feature, JsonTextIsKeyOrderedAndExact) {
    EXPECT_EQ(FeatureD{}.toJson(),
              R"({"indices":[],"indices.count":0,"segment.count":0,"segments":[],)"
              R"("type":"Unknwon","vertices":[],"vertices.count":0})");

    FeatureD polygon;
    polygon.flags = FeatureD::KindPolygons;
    polygon.vertices = {{0, 0, 0}, {2.5, 0, 0}, {2.5, 0, -1}, {1, 0, -0.5}};
    // The JSON range runs from the offset to one past the last vertex: 4 to 4 + 3 = 7.
    polygon.segments = {{4, 3, FeatureSegment::Contour, -1}};
    polygon.indices = {0, 1, 2};
    // The argument is the indent width; without it the text is on one line. Whole coordinates keep
    // their ".0" because they are written as floating-point numbers.
    EXPECT_EQ(polygon.toJson(2), R"({
  "indices": [
    0,
    1,
    2
  ],
  "indices.count": 3,
  "segment.count": 1,
  "segments": [
    {
      "count": 3,
      "offset": 4,
      "parent": -1,
      "range": [
        4,
        7
      ],
      "type": "Contour"
    }
  ],
  "type": "FeaturePolygon",
  "vertices": [
    [
      0.0,
      0.0,
      0.0
    ],
    [
      2.5,
      0.0,
      0.0
    ],
    [
      2.5,
      0.0,
      -1.0
    ],
    [
      1.0,
      0.0,
      -0.5
    ]
  ],
  "vertices.count": 4
})");

    // A float feature widens each coordinate to double before writing it.
    FeatureF line;
    line.flags = FeatureF::KindLines;
    // 0.1 has no exact float, so widening shows the stored value, 0.10000000149011612; 0.5 and -2
    // are exact and stay short.
    line.vertices = {{0.1f, 0.5f, -2.0f}};
    line.segments = {{0, 1, FeatureSegment::LineStrip | 1, -1}};
    EXPECT_EQ(line.toJson(),
              R"({"indices":[],"indices.count":0,"segment.count":1,"segments":[{"count":1,)"
              R"("offset":0,"parent":-1,"range":[0,1],"type":"LineStrip"}],)"
              R"("type":"FeatureLineString","vertices":[[0.10000000149011612,0.5,-2.0]],)"
              R"("vertices.count":1})");
}
