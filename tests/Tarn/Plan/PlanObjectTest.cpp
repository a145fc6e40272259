#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/ObjectSet.h"
#include "Tarn/Plan/Shape.h"

#include <gtest/gtest.h>

#include <math/mat4.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarn::Plan;
using filament::math::double3;
using filament::math::mat4;
using Tarn::ShapeData;

namespace {

// A polygon in the ground plane from (x, z) pairs, marked changed.
std::unique_ptr<Shape> polygon(std::vector<std::pair<double, double>> xz, double y = 0.0) {
    auto shape = std::make_unique<Shape>();
    for (auto [x, z] : xz) {
        shape->data.vertices.push_back(double3(x, y, z));
    }
    shape->flags |= Object::Changed;
    return shape;
}

bool isFinite(const double3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

TEST(PlanShape, UpdateGivesBoxAndAreaWeightedCentroid) {
    // An L of a 4 x 1 bar and a 1 x 3 bar: the area centroid is not the vertex mean.
    auto shape = polygon({{0, 0}, {4, 0}, {4, -1}, {1, -1}, {1, -4}, {0, -4}}, 2.0);
    const double3 centroid = shape->position();
    EXPECT_FALSE(shape->flags & Object::Changed);
    EXPECT_NEAR(centroid.x, (4 * 2.0 + 3 * 0.5) / 7, 1e-6);
    EXPECT_NEAR(centroid.z, -(4 * 0.5 + 3 * 2.5) / 7, 1e-6);
    EXPECT_DOUBLE_EQ(centroid.y, 2.0);
    EXPECT_EQ(shape->box.center, double3(2, 2, -2));
    EXPECT_EQ(shape->box.halfExtent, double3(2, 0, 2));
    EXPECT_EQ(shape->data.segments.size(), 1u) << "the default ring was added";
    EXPECT_EQ(shape->data.indices.size(), 12u);

    // A hole, linked by its parent, takes its area out of the weighting.
    auto holed = polygon({{0, 0}, {4, 0}, {4, -4}, {0, -4}, {2, -1}, {3, -1}, {3, -2}, {2, -2}});
    ShapeData::addSegment(holed->data, 4, ShapeData::ClosedRing{});
    ShapeData::addSegment(holed->data, 4, ShapeData::ClosedRing{}).parent = 0;
    const double3 c = holed->position();
    EXPECT_NEAR(c.x, (16 * 2.0 - 1 * 2.5) / 15, 1e-6);
    EXPECT_NEAR(c.z, -(16 * 2.0 - 1 * 1.5) / 15, 1e-6);

    // Lines and points take the plain average and the box of all vertices.
    auto line = polygon({{0, 0}, {3, 0}, {3, -3}});
    line->data.flags = 2;
    EXPECT_EQ(line->position(), double3(2, 0, -1));
    EXPECT_EQ(line->box.halfExtent, double3(1.5, 0, 1.5));
}

TEST(PlanShape, EmptyAndCollinearPolygonsKeepTheirRecordButGiveAFinitePivot) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> xz;
        double3 pivot;
    };
    const Case cases[] = {
            {"no vertices", {}, {0, 0, 0}},
            {"collinear", {{0, 0}, {2, -2}, {6, -6}}, {3, 0, -3}},
            {"one point repeated", {{5, -1}, {5, -1}, {5, -1}}, {5, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = polygon(c.xz);
        const double3 centroid = shape->position();
        EXPECT_TRUE(std::isnan(centroid.x)) << "the record keeps 0 / 0";
        EXPECT_EQ(shape->box.center, double3(0.0));
        EXPECT_TRUE(std::isinf(shape->box.halfExtent.x) && shape->box.halfExtent.x < 0);
        EXPECT_EQ(shape->pivot(), c.pivot);

        // Moving such a shape to a point must not write NaN into its vertices.
        shape->setPosition(double3(10, 0, 10));
        for (const double3& v : shape->data.vertices) {
            EXPECT_TRUE(isFinite(v));
        }
        if (!c.xz.empty()) {
            EXPECT_EQ(shape->pivot(), double3(10, 0, 10));
        }
    }
}

TEST(PlanShape, TranslateMovesDerivedDataTransformMarksChanged) {
    auto shape = polygon({{0, 0}, {2, 0}, {2, -2}, {0, -2}});
    shape->update();
    shape->translate(double3(1, 2, 3));
    EXPECT_FALSE(shape->flags & Object::Changed);
    EXPECT_EQ(shape->centroid, double3(2, 2, 2));
    EXPECT_EQ(shape->box.center, double3(2, 2, 2));
    EXPECT_EQ(shape->data.vertices[2], double3(3, 2, 1));

    // A matrix applies to (x, y, z, 1) with the division by w.
    mat4 m = mat4::translation(double3(0, 0, -2));
    m[3][3] = 2.0;
    shape->transform(m);
    EXPECT_TRUE(shape->flags & Object::Changed);
    EXPECT_EQ(shape->data.vertices[0], double3(0.5, 1, 0.5));
    EXPECT_EQ(shape->position(), double3(1, 1, 0));

    shape->transformVertices([](double3& v, int i) { v.x += i; });
    EXPECT_TRUE(shape->flags & Object::Changed);
    EXPECT_EQ(shape->data.vertices[3].x, 0.5 + 3);
}

TEST(PlanObjects, OnePointObjectsTransformTheirPointWithTheDivisionByW) {
    // Translation by (0, 0, -2) with w = 2: (x, y, z) becomes ((x, y, z - 2) / 2).
    mat4 halving = mat4::translation(double3(0, 0, -2));
    halving[3][3] = 2.0;
    // A projective row: w = 1 + x.
    mat4 projective(1.0);
    projective[0][3] = 1.0;
    struct Case {
        const char* name;
        mat4 matrix;
        double3 point;
        double3 expected;
    };
    const Case cases[] = {
            {"identity", mat4(1.0), double3(1, 2, 3), double3(1, 2, 3)},
            {"translation over w", halving, double3(4, 2, 6), double3(2, 1, 2)},
            {"projective w", projective, double3(1, 4, -2), double3(0.5, 2, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransformPoint(c.matrix, c.point), c.expected);
        GraphNode node;
        node.point = c.point;
        node.transform(c.matrix);
        EXPECT_EQ(node.point, c.expected);
        EXPECT_EQ(node.bounds().center, c.expected);
        Label label;
        label.point = c.point;
        label.transform(c.matrix);
        EXPECT_EQ(label.point, c.expected);
        EXPECT_EQ(label.position(), c.expected);
    }
}

TEST(PlanObjects, SetElevationChangesOnlyOnANewValue) {
    auto shape = polygon({{0, 0}, {1, 0}, {1, -1}});
    shape->update();
    Label label;
    GraphNode node;
    GraphEdge edge;
    Object* objects[] = {shape.get(), &label, &node, &edge};
    for (Object* object : objects) {
        SCOPED_TRACE(object->kind());
        EXPECT_FALSE(object->setElevation(0.0));
        EXPECT_FALSE(object->flags & Object::Changed);
        EXPECT_TRUE(object->setElevation(3.5));
        EXPECT_EQ(object->elevation, 3.5);
        EXPECT_FALSE(object->setElevation(3.5));
    }
    EXPECT_TRUE(shape->flags & Object::Changed);
    for (const double3& v : shape->data.vertices) {
        EXPECT_EQ(v.y, 3.5);
    }
    EXPECT_EQ(label.point.y, 3.5);
    EXPECT_EQ(node.point.y, 3.5);
}

TEST(PlanObjects, CopyFromOnlyBetweenObjectsOfOneKind) {
    auto shape = polygon({{0, 0}, {1, 0}, {1, -1}});
    shape->links = {shape.get()};
    Label label;
    label.point = double3(1, 2, 3);
    GraphNode node;
    node.point = double3(4, 5, 6);
    GraphEdge edge;
    Object* objects[] = {shape.get(), &label, &node, &edge};
    for (Object* target : objects) {
        for (Object* source : objects) {
            if (target->kind() == source->kind()) {
                continue;
            }
            Shape shapeBefore = *shape;
            const double3 labelBefore = label.point, nodeBefore = node.point;
            target->copyFrom(*source);
            EXPECT_EQ(shape->data, shapeBefore.data);
            EXPECT_EQ(label.point, labelBefore);
            EXPECT_EQ(node.point, nodeBefore);
            EXPECT_EQ(edge.from, nullptr);
        }
    }

    // A shape copy takes record, centroid, flags and links but keeps its own item.
    auto copy = std::make_unique<Shape>();
    auto* item = reinterpret_cast<Tarn::Studio::IntegrationUI::Item*>(0x1000);
    copy->item = item;
    shape->update();
    copy->copyFrom(*shape);
    EXPECT_EQ(copy->data, shape->data);
    EXPECT_EQ(copy->centroid, shape->centroid);
    EXPECT_EQ(copy->links, shape->links);
    EXPECT_EQ(copy->item, item);
}

TEST(PlanObjects, LabelTextOwnership) {
    const std::string borrowed = "Cafe";
    Label original;
    original.setText(&borrowed, false);
    original.point = double3(1, 0, 0);
    original.depth = 2.0;

    // A copy of a label with a borrowed text borrows it too; a copy assignment into a label
    // that borrows a text never writes into that text.
    Label draft(original);
    EXPECT_EQ(draft.text, &borrowed);
    Label other;
    other.setText(new std::string("Bakery"), true);
    draft = other;
    EXPECT_EQ(borrowed, "Cafe");
    ASSERT_NE(draft.text, nullptr);
    EXPECT_EQ(*draft.text, "Bakery");
    EXPECT_NE(draft.text, other.text);
    EXPECT_TRUE(draft.flags & Object::OwnsParts);

    // An owned text is copied, not shared, by the copy constructor.
    Label owned(other);
    EXPECT_NE(owned.text, other.text);
    EXPECT_EQ(*owned.text, "Bakery");

    // reset keeps the text pointer (and its ownership) but zeroes position, depth and anchor.
    auto target = polygon({{0, 0}, {1, 0}, {1, -1}});
    owned.anchor.init(target.get(), double3(0.0));
    owned.point = double3(3, 3, 3);
    owned.flags |= Object::Selected;
    const std::string* text = owned.text;
    owned.reset();
    EXPECT_EQ(owned.text, text);
    EXPECT_EQ(owned.point, double3(0.0));
    EXPECT_EQ(owned.depth, 0.0);
    EXPECT_EQ(owned.anchor.target, nullptr);
    EXPECT_EQ(owned.flags, Object::KindLabel | Object::OwnsParts);
}

TEST(PlanObjects, GraphEdgeCopiesOwnNodesAndReportsNoIndices) {
    GraphNode a, b;
    a.point = double3(0, 0, 0);
    b.point = double3(4, 0, -2);
    GraphEdge edge;
    edge.from = &a;
    edge.to = &b;
    edge.update();
    EXPECT_EQ(edge.box.center, double3(2, 0, -1));
    EXPECT_EQ(edge.box.halfExtent, double3(2, 0, 1));
    EXPECT_EQ(edge.position(), double3(2, 0, -1));
    EXPECT_EQ(edge.vertex(1), b.point);

    int i = -1, j = -1;
    EXPECT_FALSE(edge.edgeIndices(0, i, j));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
    EXPECT_FALSE(TranslatePickedVertices(edge, 0, double3(1, 0, 0)));

    // The end points come whatever the index; a draft edge without nodes gives zero points.
    double3 p, q;
    EXPECT_TRUE(edge.edgePoints(7, p, q));
    EXPECT_EQ(p, a.point);
    EXPECT_EQ(q, b.point);
    GraphEdge draft;
    draft.to = &b;
    p = double3(9.0);
    EXPECT_TRUE(draft.edgePoints(0, p, q));
    EXPECT_EQ(p, double3(0.0));
    EXPECT_EQ(draft.edge(3).second, b.point);

    {
        GraphEdge copy(edge);
        ASSERT_NE(copy.from, nullptr);
        EXPECT_NE(copy.from, &a);
        EXPECT_TRUE(copy.flags & Object::OwnsParts);
        EXPECT_TRUE(copy.to->flags & Object::NodeOwnedByEdge);
        EXPECT_EQ(copy.to->point, b.point);

        copy.translate(double3(1, 0, 0));
        EXPECT_EQ(copy.to->point, double3(5, 0, -2));
        EXPECT_EQ(b.point, double3(4, 0, -2));

        // Restoring the original from the copy writes into the item's own nodes.
        edge.copyFrom(copy);
        EXPECT_EQ(edge.from, &a);
        EXPECT_EQ(b.point, double3(5, 0, -2));
        EXPECT_FALSE(edge.flags & Object::OwnsParts);

        // reset gives back the nodes the copy owns before forgetting them.
        copy.reset();
        EXPECT_EQ(copy.from, nullptr);
        EXPECT_EQ(copy.flags, Object::KindGraphEdge);
    }
    edge.reset();
    EXPECT_EQ(edge.to, nullptr);
    EXPECT_EQ(a.point, double3(1, 0, 0)) << "nodes of items are not released";
}

TEST(PlanObjects, EdgeLookupAndEdgeTranslation) {
    // A ring of 2 vertices has one edge; moving it moves both vertices once.
    auto ring = polygon({{0, 0}, {1, 0}});
    ShapeData::addSegment(ring->data, 2, ShapeData::ClosedRing{});
    ring->update();
    EXPECT_TRUE(TranslatePickedVertices(*ring, 0, double3(0, 1, 0)));
    EXPECT_EQ(ring->data.vertices[0], double3(0, 1, 0));
    EXPECT_EQ(ring->data.vertices[1], double3(1, 1, 0));
    EXPECT_TRUE(ring->flags & Object::Changed);
    EXPECT_FALSE(TranslatePickedVertices(*ring, 1, double3(0, 1, 0)));
    EXPECT_EQ(ring->data.vertices[0], double3(0, 1, 0));

    // An open chain of one vertex has no edge; a ring's last edge closes to its first vertex.
    auto shape = polygon({{9, 9}, {0, 0}, {1, 0}, {1, -1}});
    ShapeData::addSegment(shape->data, 1, ShapeData::OpenChain{});
    ShapeData::addSegment(shape->data, 3, ShapeData::ClosedRing{});
    double3 a, b;
    ASSERT_TRUE(shape->edgePoints(2, a, b));
    EXPECT_EQ(a, double3(1, 0, -1));
    EXPECT_EQ(b, double3(0, 0, 0));
    EXPECT_FALSE(shape->edgePoints(3, a, b));
    EXPECT_EQ(shape->edge(3).first, double3(0.0));

    // A segment record that reaches past the vertex list is never read.
    auto broken = polygon({{0, 0}, {1, 0}});
    ShapeData::addSegment(broken->data, 5, ShapeData::ClosedRing{});
    EXPECT_FALSE(broken->edgePoints(3, a, b));
    EXPECT_EQ(broken->vertexAt(2), nullptr);
}

TEST(PlanObjects, ResetKeepsOnlyTheKind) {
    auto shape = polygon({{0, 0}, {1, 0}, {1, -1}});
    shape->links = {shape.get()};
    shape->flags |= Object::Selected | Object::UnderHover;
    shape->update();
    shape->reset();
    EXPECT_EQ(shape->flags, Object::KindShape | Object::Changed);
    EXPECT_TRUE(shape->data.vertices.empty() && shape->data.segments.empty());
    EXPECT_TRUE(shape->links.empty());
    EXPECT_EQ(shape->box.halfExtent, double3(0.0));

    GraphNode node;
    node.point = double3(1, 1, 1);
    node.flags |= Object::NodeTransit | Object::Selected;
    node.anchor.init(shape.get(), double3(0.0));
    node.reset();
    EXPECT_EQ(node.flags, Object::KindGraphNode);
    EXPECT_EQ(node.point, double3(0.0));
    EXPECT_EQ(node.anchor.kind, 0u);
}

TEST(PlanObjects, AnchorsFollowTheirTargets) {
    auto shape = polygon({{0, 0}, {4, 0}, {4, -4}, {0, -4}});
    ShapeData::addSegment(shape->data, 4, ShapeData::ClosedRing{});

    // By offset: a label follows the shape's centroid at its next update.
    Label label;
    label.setPosition(double3(3, 0, -2));
    ASSERT_TRUE(label.anchor.init(shape.get(), label.point));
    EXPECT_EQ(label.anchor.offset, double3(1, 0, 0));
    shape->translate(double3(10, 0, 0));
    label.update();
    EXPECT_EQ(label.point, double3(13, 0, -2));
    // Translating the label moves its offset too, so it stays where it was put.
    label.translate(double3(0, 1, 0));
    label.update();
    EXPECT_EQ(label.point, double3(13, 1, -2));

    // On an edge: a point beyond an edge's end anchors at t = 1; a node returns to its anchor.
    GraphNode node;
    ASSERT_TRUE(snapToShapeEdges(node.anchor, shape.get(), double3(20, 0, 1)));
    EXPECT_EQ(node.anchor.index, 0);
    EXPECT_EQ(node.anchor.t, 1.0);
    node.translate(double3(5, 5, 5));
    node.update();
    EXPECT_EQ(node.point, double3(14, 0, 0));

    // At a vertex: a vertex that no longer exists resolves to the default point.
    ASSERT_TRUE(node.anchor.attachToNearestVertex(shape.get(), double3(13, 0, -5)));
    EXPECT_EQ(node.anchor.index, 2);
    shape->data.vertices.resize(2);
    EXPECT_EQ(node.anchor.resolve(double3(7, 7, 7)), double3(7, 7, 7));
    EXPECT_FALSE(node.anchor.attachToVertex(&label, 0));
    EXPECT_FALSE(snapToShapeEdges(node.anchor, &label, double3(0.0)));
}

TEST(PlanObjects, ObjectSetKeepsKindsAndNoDuplicates) {
    std::vector<std::unique_ptr<Object>> owned;
    ObjectSet set;
    for (int i = 0; i < 200; ++i) {
        Object* object = nullptr;
        switch (i % 4) {
        case 0: object = owned.emplace_back(std::make_unique<Shape>()).get(); break;
        case 1: object = owned.emplace_back(std::make_unique<Label>()).get(); break;
        case 2: object = owned.emplace_back(std::make_unique<GraphNode>()).get(); break;
        default: object = owned.emplace_back(std::make_unique<GraphEdge>()).get(); break;
        }
        EXPECT_TRUE(set.add(object));
        EXPECT_FALSE(set.add(object));
    }
    for (const auto& object : owned) {
        EXPECT_FALSE(set.add(object.get()));
        EXPECT_TRUE(set.contains(object.get()));
    }
    EXPECT_EQ(set.all.size(), 200u);
    EXPECT_EQ(set.shapes.size(), 50u);
    EXPECT_EQ(set.labels.size(), 50u);
    EXPECT_EQ(set.nodes.size(), 50u);
    EXPECT_EQ(set.edges.size(), 50u);
    EXPECT_EQ(set.all[5], owned[5].get());

    // An object without a kind bit is not added; the first kind bit decides the list.
    GraphNode kindless;
    kindless.flags = 0;
    EXPECT_FALSE(set.add(static_cast<Object*>(&kindless)));
    Label mixed;
    mixed.flags = Object::KindLabel | Object::KindGraphEdge;
    EXPECT_TRUE(set.add(static_cast<Object*>(&mixed)));
    EXPECT_EQ(set.labels.back(), &mixed);
    GraphNode mislabelled;
    mislabelled.flags = Object::KindShape;
    EXPECT_FALSE(set.add(static_cast<Object*>(&mislabelled)));

    ObjectSet moved(std::move(set));
    EXPECT_EQ(moved.size(), 201u);
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(owned[0].get()));
    EXPECT_TRUE(set.add(owned[0].get()));

    const size_t capacity = moved.all.capacity();
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.all.capacity(), capacity);
    EXPECT_TRUE(moved.add(owned[0].get()));
}

TEST(PlanShape, ContainsHoldsForPolygonsOnly) {
    // A square with a square hole in the ground plane.
    auto shape = polygon({{0, 0}, {4, 0}, {4, -4}, {0, -4}, {1, -1}, {1, -2}, {2, -2}, {2, -1}});
    ShapeData::addSegment(shape->data, 4, ShapeData::ClosedRing{});
    ShapeData::addSegment(shape->data, 4, ShapeData::ClosedRing{}).parent = 0;
    const std::pair<double3, bool> cases[] = {
            {{3, 7, -3}, true},      // height does not matter in the ground plane
            {{1.5, 0, -1.5}, false}, // in the hole
            {{4, 0, -2}, true},      // on the outer boundary
            {{5, 0, -2}, false},     {{2, 0, 1}, false},
    };
    for (const auto& [point, inside] : cases) {
        EXPECT_EQ(shape->contains(point, 0), inside) << point.x << " " << point.z;
    }
    shape->data.flags = 2;
    EXPECT_FALSE(shape->contains(double3(3, 0, -3), 0));
}

TEST(PlanShape, CrossingRingsAreFilledThroughAddedVertices) {
    // Two bow ties in the ground plane, 10 apart, each crossing itself at its middle: two outer
    // rings triangulated one after the other, each adding its crossing point.
    auto shape = polygon({{0, 0}, {2, -2}, {2, 0}, {0, -2}, {10, 0}, {12, -2}, {12, 0}, {10, -2}});
    ShapeData::addSegment(shape->data, 4, ShapeData::ClosedRing{});
    ShapeData::addSegment(shape->data, 4, ShapeData::ClosedRing{});
    const double3 centroid = shape->position();
    const auto& data = shape->data;
    ASSERT_EQ(data.vertices.size(), 8u) << "the rings stay as they were";
    ASSERT_EQ(data.addedVertices.size(), 2u);
    EXPECT_EQ(data.addedVertices[0], double3(1, 0, -1));
    EXPECT_EQ(data.addedVertices[1], double3(11, 0, -1));
    ASSERT_EQ(data.indices.size(), 4u * 3u); // a triangle per lobe
    for (size_t t = 0; t < data.indices.size(); t += 3) {
        // The first bow tie's triangles over its own vertices and the first crossing, the
        // second's over its own and the second crossing.
        const uint32_t crossing = t < 6 ? 8u : 9u;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t i = data.indices[t + k];
            EXPECT_TRUE(i == crossing || (t < 6 ? i < 4u : i >= 4u && i < 8u)) << i;
        }
    }
    // The lobes weigh alike: the centroid is the middle of the two crossings.
    EXPECT_NEAR(centroid.x, 6.0, 1e-9);
    EXPECT_NEAR(centroid.z, -1.0, 1e-9);
    const std::pair<double3, bool> cases[] = {
            {{0.3, 0, -1}, true},  // the first bow tie's left lobe
            {{11.7, 0, -1}, true}, // the second's right lobe
            {{1, 0, -0.3}, false}, // between the lobes, below the crossing
            {{1, 0, -1.7}, false}, // and above it
            {{5, 0, -1}, false},
    };
    for (const auto& [point, inside] : cases) {
        EXPECT_EQ(shape->contains(point, 0), inside) << point.x << " " << point.z;
    }
    // A new triangulation after an edit leaves no crossing behind.
    shape->data.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}};
    shape->data.segments.clear();
    shape->flags |= Object::Changed;
    shape->update();
    EXPECT_TRUE(shape->data.addedVertices.empty());
    EXPECT_EQ(shape->data.indices.size(), 6u);
}
