// The status bar's read-out: the pointer's ground point in the project's coordinates (and in
// longitude and latitude for a georeferenced project), the lengths and areas of what is drawn or
// selected.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Editor/StatusBarReadout.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Tarn::Impl::FeatureD;

// Builds a feature with one closed segment over all the corners. Callers list each corner once,
// since the closing side from the last corner back to the first comes from the ClosedRing tag. The
// feature's flags stay at their default, unlike the line further down, which sets KindLines.
FeatureD Ring(std::vector<double3> corners) {
    FeatureD shape;
    shape.vertices = std::move(corners);
    // The count is read from the feature because `corners` has already been moved from here.
    Tarn::ShapeData::addSegment(shape, std::int32_t(shape.vertices.size()),
                                Tarn::ShapeData::ClosedRing{});
    return shape;
}

// The longitude and latitude after "|" in a pointer text.
bool ReadDegrees(const std::string& text, double& longitude, double& latitude) {
    // Returns false when the text has no bar, as in the project without a coordinate system. The
    // outputs may already be partly written when a later step fails, so callers must check the
    // result first.
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) return false;
    char east = 0, north = 0;
    // `%c` does not skip blanks by itself, so the space before it in the format is needed to reach
    // the letter. A count of 4 means both numbers and both letters were read; a west or south
    // reading is then refused by the letter check.
    return std::sscanf(text.c_str() + bar + 1, " %lf\u00b0 %c %lf\u00b0 %c", &longitude, &east,
                       &latitude, &north) == 4 &&
           east == 'E' && north == 'N';
}

TEST(StatusBarReadout, ThePointerInTheProjectsCoordinates) {
    Testing::ProjectFixture f;
    // One readout serves the whole test, so the change of origin at the end also shows that
    // nothing kept from the earlier calls is reused.
    StatusBarReadout readout;
    // No coordinate system: the plan's own east and north (x and -z).
    EXPECT_EQ(readout.pointerText({12.345, 0, 6.789}, *f.project), "E 12.35  N -6.79");

    // Korea 2000 / Central Belt 2010 with its natural origin as the project's origin: cs2cs
    // gives 127 E, 38 N there and 127.001138559 E, 38.001801853 N at 100 m east, 200 m north.
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:5186");
    ASSERT_NE(f.project->crs.crs, nullptr);
    // Ground points are offsets from this origin with north as -z: {100, 0, -200} becomes E 200000
    // + 100 and N 600000 + 200.
    f.project->crs.origin = double3(200000, 600000, 0);
    struct Case {
        double3 ground;
        const char* projected;
        double longitude, latitude;
    } cases[] = {
            {{0, 0, 0}, "EPSG:5186  E 200000.00  N 600000.00", 127.0, 38.0},
            {{100, 0, -200}, "EPSG:5186  E 200100.00  N 600200.00", 127.001138559, 38.001801853},
    };
    for (const Case& c : cases) {
        const std::string text = readout.pointerText(c.ground, *f.project);
        SCOPED_TRACE(text);
        // `rfind` with position 0 can match only at the start, so this checks a prefix and leaves
        // the degrees after it to ReadDegrees.
        EXPECT_EQ(text.rfind(c.projected, 0), 0u);
        double longitude = 0.0, latitude = 0.0;
        ASSERT_TRUE(ReadDegrees(text, longitude, latitude));
        // The tolerance also demands enough printed decimals: with six, 127.001138559 would read
        // 127.001139, which is 4.4e-7 off and fails.
        EXPECT_NEAR(longitude, c.longitude, 1e-7);
        EXPECT_NEAR(latitude, c.latitude, 1e-7);
    }
    // Another origin is taken at once.
    f.project->crs.origin = double3(200100, 600200, 0);
    // The origin moved by 100 east and 200 north, so ground zero must now read as the second
    // case's point did.
    EXPECT_EQ(readout.pointerText({0, 0, 0}, *f.project).rfind(cases[1].projected, 0), 0u);
}

TEST(StatusBarReadout, LengthsOfLinesAndAreasOfPolygons) {
    // A 4 by 3 room with a 1 by 1 hole.
    FeatureD room = Ring({{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, -3}});
    const FeatureD hole = Ring({{1, 0, -1}, {2, 0, -1}, {2, 0, -2}, {1, 0, -2}});
    // Taken before the insert, while the size is still the outline's 4: that is the index where
    // the hole's vertices will start.
    const auto offset = std::int32_t(room.vertices.size());
    room.vertices.insert(room.vertices.end(), hole.vertices.begin(), hole.vertices.end());
    // The copied segment keeps the hole's vertex count; its offset must be moved to the joined
    // vertex list, and its parent set to segment 0, the outline. The area is then 12 - 1 = 11 and
    // the perimeter 14 + 4 = 18.
    Tarn::Impl::FeatureSegment inner = hole.segments[0];
    inner.offset = offset;
    inner.parent = 0;
    room.segments.push_back(inner);
    // An L of 3 + 4 units, raised a little: heights are not counted.
    FeatureD line;
    line.flags = FeatureD::KindLines;
    // The second leg climbs 1 over a run of 4; counting height would make it about 4.12 and the
    // total 7.12 instead of 7.
    line.vertices = {{0, 1, 0}, {3, 1, 0}, {3, 2, 4}};
    Tarn::ShapeData::addSegment(line, 3, Tarn::ShapeData::OpenChain{});

    const GroundMeasure r = StatusBarReadout::MeasureShape(room);
    EXPECT_TRUE(r.hasArea);
    EXPECT_FALSE(r.hasLength);
    EXPECT_NEAR(r.area, 11.0, 1e-12);
    EXPECT_TRUE(r.hasPerimeter); // the outline and the hole's
    EXPECT_NEAR(r.perimeter, 18.0, 1e-12);
    const GroundMeasure l = StatusBarReadout::MeasureShape(line);
    EXPECT_FALSE(l.hasArea);
    EXPECT_NEAR(l.length, 7.0, 1e-12);
    GroundMeasure both = r;
    // The room brings no length and the line no area, so the sum keeps both kinds and the text
    // lists all three values.
    both.add(l);
    EXPECT_EQ(StatusBarReadout::MeasureText(both),
              "Length 7.00 m  Area 11.00 m\u00b2  Perimeter 18.00 m");
    EXPECT_EQ(StatusBarReadout::MeasureText(GroundMeasure{}), "");
}

TEST(StatusBarReadout, TheSelectedGeometryOrEdgesAreSummed) {
    Testing::ProjectFixture f;
    auto* room = f.AddItem<GeometryItem>("room");
    GeometryItem::GetShapeData(*room) = Ring({{0, 0, 0}, {2, 0, 0}, {2, 0, -5}, {0, 0, -5}});
    auto* a = f.AddItem<GraphNodeItem>("a");
    auto* b = f.AddItem<GraphNodeItem>("b");
    auto* c = f.AddItem<GraphNodeItem>("c");
    // The edges get no points of their own here; their lengths come from the nodes they join: 6
    // across and 8 along give 10 for `ab`, and `bc` adds 3.
    a->GetPlanNode()->point = double3(0, 0, 0);
    b->GetPlanNode()->point = double3(6, 0, 8);
    c->GetPlanNode()->point = double3(6, 0, 11);
    auto* ab = f.AddItem<GraphEdgeItem>("ab");
    ab->from = a;
    ab->to = b;
    auto* bc = f.AddItem<GraphEdgeItem>("bc");
    bc->from = b;
    bc->to = c;
    Selection& selection = f.project->selection;
    // The selection is captured by reference and measured afresh on every call, so each check sees
    // the latest change.
    const auto text = [&] {
        return StatusBarReadout::MeasureText(StatusBarReadout::MeasureSelection(selection));
    };
    selection.Select(room);
    EXPECT_EQ(text(), "Area 10.00 m\u00b2  Perimeter 14.00 m");
    // Select replaces what was selected, so the room's area disappears from the text, while Add
    // below extends the selection and the lengths add up.
    selection.Select(ab);
    EXPECT_EQ(text(), "Length 10.00 m");
    selection.Add(bc);
    EXPECT_EQ(text(), "Length 13.00 m");
    selection.Select(a); // a node has neither
    EXPECT_EQ(text(), "");
}

TEST(StatusBarReadout, BearingsRunClockwiseFromNorth) {
    // East is x, north -z.
    struct Case {
        double3 to;
        double distance, bearing;
    } cases[] = {
            {{0, 0, -2}, 2, 0},   {{2, 0, -2}, std::sqrt(8.0), 45},
            {{3, 0, 0}, 3, 90},   {{0, 0, 4}, 4, 180},
            {{-1, 0, 0}, 1, 270}, {{-1, 5, -1}, std::sqrt(2.0), 315},
            {{0, 7, 0}, 0, 0}, // straight up: no length, no direction
    };
    for (const Case& c : cases) {
        GroundMeasure m;
        m.setSegment(double3(0.0), c.to);
        EXPECT_TRUE(m.hasSegment);
        EXPECT_NEAR(m.distance, c.distance, 1e-12) << c.bearing;
        EXPECT_NEAR(m.bearing, c.bearing, 1e-12) << c.bearing;
    }
    GroundMeasure m;
    // About 1.4e-8 degrees short of a full turn. The stored bearing stays below 360, but rounding
    // to two decimals would print 360.00, so the text has to wrap to 0.00.
    m.setSegment(double3(1, 0, 1), double3(1.0 - 1e-9, 0, -3)); // a hair west of north
    EXPECT_GE(m.bearing, 359.99);
    EXPECT_LT(m.bearing, 360.0);
    EXPECT_EQ(StatusBarReadout::SegmentText(m), "Distance 4.00 m  Bearing 0.00\u00b0");
    EXPECT_EQ(StatusBarReadout::SegmentText(GroundMeasure{}), "");
}

TEST(StatusBarReadout, MeasureModeMeasuresTheClickedPoints) {
    const std::vector<double3> one = {{0, 0, 0}};
    const std::vector<double3> two = {{0, 0, 0}, {3, 0, -4}};
    // The open path is 5 + 4 = 9, the closing side of 3 makes the perimeter 12, and the triangle's
    // area is 3 * 4 / 2 = 6. Distance and bearing belong to the last pair of points, 4 due south.
    const std::vector<double3> three = {{0, 0, 0}, {3, 0, -4}, {3, 0, 0}};
    const double3 pointer(0, 0, 2);
    struct Case {
        const char* what;
        const std::vector<double3>* clicked;
        std::optional<double3> pointer;
        const char* text;
    } cases[] = {
            {"nothing clicked", nullptr, pointer, ""},
            {"one point: to the pointer, due south", &one, pointer,
             "Distance 2.00 m  Bearing 180.00\u00b0"},
            {"one point, the pointer away", &one, std::nullopt, ""},
            // The pointer no longer counts: the two clicked points, 3 east and 4 north apart.
            {"two points", &two, pointer, "Length 5.00 m  Distance 5.00 m  Bearing 36.87\u00b0"},
            {"a polygon of three", &three, pointer,
             "Length 9.00 m  Area 6.00 m\u00b2  Perimeter 12.00 m  Distance 4.00 m  Bearing "
             "180.00\u00b0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double3> none;
        const GroundMeasure m = StatusBarReadout::MeasureClicked(
                c.clicked != nullptr ? *c.clicked : none, c.pointer);
        EXPECT_EQ(StatusBarReadout::MeasureText(m), c.text);
    }
}

// The pointer acts as the next point after the clicked ones. For two points and the pointer, the
// path is 4 + 3 = 7; a polygon also gets its closing side of 5, so its perimeter is 12 and its
// area 6.
TEST(StatusBarReadout, WhatIsBeingDrawnIsMeasuredToThePointer) {
    const std::vector<double3> one = {{0, 0, 0}};
    const std::vector<double3> two = {{0, 0, 0}, {4, 0, 0}};
    const std::vector<double3> three = {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}};
    const double3 pointer(4, 0, -3);
    struct Case {
        const char* what;
        int mode;
        const std::vector<double3>* clicked;
        std::optional<double3> pointer;
        // Turns a shape or rectangle into a length without area: the 4 by 3 rectangle reads 2 * (4
        // + 3) = 14. A stamping area keeps its area even when this is set, and a route has none
        // even when it is not.
        bool lines;
        const char* text;
    } cases[] = {
            // East 3 and south 4 of the clicked point: a bearing of 180 - 36.87 degrees.
            {"a shape's first side", InteractionMode::ShapeDrawing, &one, double3(3, 0, 4), false,
             "Length 5.00 m  Distance 5.00 m  Bearing 143.13\u00b0"},
            {"a shape to the pointer", InteractionMode::ShapeDrawing, &two, pointer, false,
             "Length 7.00 m  Area 6.00 m\u00b2  Perimeter 12.00 m  Distance 3.00 m  Bearing "
             "0.00\u00b0"},
            {"a shape of lines", InteractionMode::ShapeDrawing, &two, pointer, true,
             "Length 7.00 m  Distance 3.00 m  Bearing 0.00\u00b0"},
            {"a shape, the pointer away", InteractionMode::ShapeDrawing, &three, std::nullopt,
             false,
             "Length 7.00 m  Area 6.00 m\u00b2  Perimeter 12.00 m  Distance 3.00 m  Bearing "
             "0.00\u00b0"},
            {"a route", InteractionMode::GraphDrawing, &two, pointer, false,
             "Length 7.00 m  Distance 3.00 m  Bearing 0.00\u00b0"},
            {"a rectangle's first side", InteractionMode::RectangleDrawing, &one, double3(0, 0, -2),
             false, "Length 2.00 m  Distance 2.00 m  Bearing 0.00\u00b0"},
            {"a rectangle", InteractionMode::RectangleDrawing, &two, pointer, false,
             "Area 12.00 m\u00b2  Perimeter 14.00 m"},
            {"a rectangle of lines", InteractionMode::RectangleDrawing, &two, pointer, true,
             "Length 14.00 m"},
            {"a stamping area", InteractionMode::ShapeStamping, &two, pointer, true,
             "Area 12.00 m\u00b2  Perimeter 14.00 m"},
            {"nothing clicked", InteractionMode::ShapeDrawing, nullptr, pointer, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double3> none;
        const GroundMeasure m = StatusBarReadout::MeasureDrawing(
                c.mode, c.clicked != nullptr ? *c.clicked : none, c.pointer, c.lines);
        EXPECT_EQ(StatusBarReadout::MeasureText(m), c.text);
    }
    // The ellipse inscribed in the 4 by 3 rectangle: pi * 2 * 1.5, less what its 32 sides cut.
    const GroundMeasure ellipse =
            StatusBarReadout::MeasureDrawing(InteractionMode::EllipseDrawing, two, pointer, false);
    // A 32-sided polygon inscribed in this ellipse covers 16 * sin(11.25 degrees) * 3, about 9.36
    // against 9.42 for the true curve. The gap of 0.06 fits the tolerance, and the strict
    // comparison below requires the area to fall short.
    EXPECT_NEAR(ellipse.area, 3.14159265 * 3.0, 0.1);
    EXPECT_LT(ellipse.area, 3.14159265 * 3.0);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
