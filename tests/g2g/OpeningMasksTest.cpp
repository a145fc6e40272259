/*
 * Tests the masks cut where openings lie on a room's outline. A mask starts from a graph node: the
 * nearest outline segment is found, the node is projected onto it, a cursor walks the ring both
 * ways to give a path, and the path is widened to a closed ring. The tests take these steps
 * singly, then the plain rectangle used when the outline gives no path, then a whole layer of a
 * collection. The last test covers the lookup of rings by bounding box.
 */
#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GeometryFixtures.h"
#include "g2g/ConverterLog.h"
#include "g2g/Geojson/Document.h"
#include "g2g/OpeningMasks.h"
#include "g2g/RingBoxIndex.h"
#include "g2g/RingCursor.h"

namespace {

using namespace g2g;
using Json = nlohmann::json;
using test::Rect;
using test::RingArea;

Geojson::Geometry RoomGeometry(std::vector<Geojson::Point2> ring) {
    Geojson::Geometry item;
    item.polygons.push_back({{std::move(ring)}});
    return item;
}

void ExpectPoint(const Geojson::Point2& p, float x, float y) {
    EXPECT_NEAR(p.x, x, 1e-5) << "x";
    EXPECT_NEAR(p.y, y, 1e-5) << "y";
}

TEST(OpeningMasksTest, RingCursorWrapsAndSkipsEmptySegments) {
    // 4 x 2 rectangle with a zero-length segment after its second corner.
    const Ring ring{{0, 0}, {4, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}};
    // Arguments are the ring, a segment and the distance from that segment's start. The six points
    // make segments 0 to 4 of lengths 4, 0, 2, 4 and 2. Going back 2 from 1 uses up segment 0 and
    // leaves 1 on segment 4, which ends at (0, 0), hence (0, 1).
    RingCursor back(ring, 0, 1.0f);
    back.retreat(2.0f); // from segment 0 back onto the last segment
    EXPECT_EQ(back.segmentIndex(), 4);
    ExpectPoint(back.position(), 0, 1);
    RingCursor forward(ring, 4, 1.0f);
    forward.advance(2.0f); // past the last segment onto segment 0
    EXPECT_EQ(forward.segmentIndex(), 0);
    ExpectPoint(forward.position(), 1, 0);
    RingCursor across(ring, 0, 3.0f);
    // One unit reaches the corner, the empty segment takes none, and the last unit goes up segment
    // 2 to (4, 1).
    across.advance(2.0f); // over the empty segment 1
    EXPECT_EQ(across.segmentIndex(), 2);
    ExpectPoint(across.position(), 4, 1);
    across.retreat(2.0f);
    EXPECT_EQ(across.segmentIndex(), 0);
    ExpectPoint(across.position(), 3, 0);
    RingCursor exact(ring, 3, 1.5f);
    // Corners belong to two segments. A retreat that lands exactly on one stops at the end of the
    // earlier segment, offset 2, not at offset 0 of the later one.
    exact.retreat(1.5f); // exactly the offset: the end of the previous segment
    EXPECT_EQ(exact.segmentIndex(), 2);
    EXPECT_FLOAT_EQ(exact.offset(), 2.0f);
    RingCursor negative(ring, 0, 1.0f);
    // A negative advance is a retreat: 1 back to the ring's start, then 0.5 into segment 4.
    negative.advance(-1.5f);
    EXPECT_EQ(negative.segmentIndex(), 4);
    // The % operator would give -1 here, which is no segment index.
    EXPECT_EQ(PositiveModulo(-1, 5), 4);
    EXPECT_EQ(PositiveModulo(7, 5), 2);
}

TEST(OpeningMasksTest, MaskPathsFollowTheOutline) {
    const Geojson::Geometry room = RoomGeometry(Rect(0, 0, 10, 6));
    struct Case {
        const char* label;
        Geojson::Point2 node;
        std::vector<Geojson::Point2> path;
    };
    // Each path reaches 0.5 to both sides, measured along the outline. For the node at x = 9.8 the
    // back end is 9.3; forward, 0.2 leads to the corner and the remaining 0.3 goes up the next
    // side, to (10, 0.3).
    const Case cases[] = {
            {"on a segment, far from its ends", {5, 0}, {{4.5f, 0}, {5.5f, 0}}},
            {"near a corner: the corner joins the path",
             {9.8f, 0.1f},
             {{9.3f, 0}, {10, 0}, {10, 0.3f}}},
            {"beyond the segment's end: projected onto it",
             {11, -1},
             {{9.5f, 0}, {10, 0}, {10, 0.5f}}},
            {"at the ring's start: wraps round", {0, 0.2f}, {{0, 0.7f}, {0, 0}, {0.3f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SegmentSearch nearest = FindNearestSegment(room, c.node);
        // A polygon index of -1 means that no segment was found; the segment index must not be
        // used then.
        ASSERT_NE(nearest.polygon, -1);
        const Ring& ring = room.polygons[0].rings[0];
        const auto s = static_cast<std::size_t>(nearest.segment);
        const float dx = ring[s + 1].x - ring[s].x;
        const float dy = ring[s + 1].y - ring[s].y;
        const float length = std::hypot(dx, dy);
        // The distance of the projected node from the segment's start, held within the segment.
        // For (11, -1) it comes to 11 and is cut to 10, the corner. The division needs a segment
        // with length.
        const float f = std::clamp(
                ((c.node.x - ring[s].x) * dx + (c.node.y - ring[s].y) * dy) / length, 0.0f, length);
        const std::vector<Geojson::Point2> path = BuildMaskPath(ring, nearest.segment, f, 0.5f);
        ASSERT_EQ(path.size(), c.path.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            ExpectPoint(path[i], c.path[i].x, c.path[i].y);
        }
    }
    // The mask widens the path to each side with flat ends.
    const Ring mask = BuildOffsetMask(room, {5, 0.1f}, 0.5f, 0.2f);
    // The path is 1 long and widened by 0.2 on each side, so the area is 0.4. The absolute value
    // leaves the ring's direction open.
    EXPECT_NEAR(std::fabs(RingArea(mask)), 1.0 * 0.4, 1e-4);
}

TEST(OpeningMasksTest, TheRectangleStandsInWhenTheOutlineFails) {
    std::ostringstream log;
    const int stream = GetConverterLog().registerStream(&log, false);
    // The nearest ring has two points only.
    Geojson::Geometry line = RoomGeometry({{0, 0}, {4, 0}});
    // The outline version both logs the warning and throws, and BuildTangentMask answers the same
    // input with a rectangle.
    EXPECT_THROW(BuildOffsetMask(line, {2, 1}, 0.5f, 0.2f), std::logic_error);
    EXPECT_EQ(log.str(), "[[WARNING]]: Failed BuildOffsetMask(): No Line\n");
    const Ring rectangle = BuildTangentMask(line, {2, 1}, 0.5f, 0.2f);
    ASSERT_EQ(rectangle.size(), 5u);
    // Half the length along the line and half the width across it: (2 + 0.5, 1 + 0.2), and the
    // opposite corner is (1.5, 0.8). The fifth point closes the ring.
    ExpectPoint(rectangle[0], 2.5f, 1.2f); // centred at the node itself, not at its projection
    ExpectPoint(rectangle[2], 1.5f, 0.8f);
    ExpectPoint(rectangle[4], 2.5f, 1.2f);
    // No segment at all.
    EXPECT_THROW(BuildTangentMask(Geojson::Geometry{}, {0, 0}, 0.5f, 0.2f), std::logic_error);
    // The logger was given the address of a local stream, so it has to let go before the stream is
    // destroyed.
    GetConverterLog().deactivate(stream);
}

TEST(OpeningMasksTest, OneMaskPerGraphNodeOfTheLayer) {
    const auto room = [](int layer, const char* uuid, Json ring) {
        return Json{{"type", "Feature"},
                    {"properties", {{"type", 0}, {"layer", layer}, {"uuid", uuid}}},
                    {"geometry", {{"type", "Polygon"}, {"coordinates", {std::move(ring)}}}}};
    };
    // A graph node has no layer of its own. Its "geometry" property names the uuid of an item, and
    // that item's layer decides where the mask belongs.
    const auto node = [](const char* geometry, double x, double y) {
        return Json{{"type", "Feature"},
                    {"properties", {{"type", 2}, {"geometry", geometry}, {"uuid", "n"}}},
                    {"geometry", {{"type", "Point"}, {"coordinates", {x, y}}}}};
    };
    Json square = Json::parse("[[0,0],[10,0],[10,10],[0,10],[0,0]]");
    Json two = Json::parse("[[20,0],[20,0],[20,0],[20,0]]"); // no usable segment
    const Geojson::Document collection(
            Json{{"layerName", {{"A", 0}, {"B", 1}}},
                 {"features",
                  {room(0, "a", square), room(1, "b", square), room(0, "degenerate", two),
                   node("a", 5, 0), node("b", 0, 5), node("", 5, 10), node("missing", 5, 10),
                   node("a", 10, 5), node("degenerate", 20, 0)}}});
    const OpeningMaskList masks = BuildOpeningMasks(collection, 0, 0.5f, 0.2f);
    // Nodes of "a" only: the one of layer 1, without geometry, naming no item or a degenerate one get none.
    ASSERT_EQ(masks->size(), 2u);
    for (const Ring& mask : *masks) {
        EXPECT_NEAR(std::fabs(RingArea(mask)), 0.4, 1e-4);
    }
    // A layer without items still gives a list, an empty one, so callers can follow the pointer.
    EXPECT_TRUE(BuildOpeningMasks(collection, 5, 0.5f, 0.2f)->empty());
}

} // namespace

namespace {

TEST(OpeningMasksTest, TheMaskIndexFindsTheRingsNearABox) {
    const std::vector<g2g::Ring> rings{
            Rect(0, 0, 1, 1), Rect(10, 0, 11, 1), Rect(-5, 0, 20, 0.5f), Rect(0.5f, 5, 2, 6), {}};
    // The index takes the address of the rings, so they must outlive it. The empty ring at the end
    // has no box and is never selected, not even by the box around everything.
    const g2g::RingBoxIndex index(&rings);
    const struct {
        const char* label;
        std::array<float, 4> box;
        std::vector<std::size_t> expected;
    } cases[] = {
            {"meets the first and the long one", {0.5f, 0.2f, 2, 0.8f}, {0, 2}},
            {"touching edges count", {1, 1, 3, 3}, {0}},
            {"above them all", {0, 2, 30, 4}, {}},
            {"everything", {-10, -10, 30, 30}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<g2g::Ring> near{Rect(7, 7, 8, 8)}; // replaced
        // The result replaces what the vector held and keeps the order of the source rings.
        index.select(c.box[0], c.box[1], c.box[2], c.box[3], near);
        ASSERT_EQ(near.size(), c.expected.size());
        for (std::size_t i = 0; i < near.size(); ++i) {
            // The third corner's x is 1, 11, 20 and 2 for the four rings, so this one value tells
            // which ring came back.
            EXPECT_EQ(near[i][2].x, rings[c.expected[i]][2].x);
        }
    }
}

} // namespace
