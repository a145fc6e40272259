// The shape menu's operations: each one history entry that one undo takes back exactly.

#include <gtest/gtest.h>

#include "Format/PlanArea.h"

#include <cmath>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Command/ShapeEditOperations.h"
#include "Tarn/Studio/Command/Localize.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using Feature = Tarn::Impl::FeatureD;
using Segment = Tarn::Impl::FeatureSegment;

namespace {

using Tarn::Testing::PlanArea;

// Runs the shape operations on a small document and checks the resulting geometry, the history
// entries and, where something changed, that one undo restores the dump taken beforehand. A test
// that needs its own shapes writes them straight into the layer before taking the dump, so they
// belong to the state the undo must return to. The operation is called next, then Flush(), and the
// history is read only after that because a change may wait for the flush. Created items can be
// found both by comparing the layer with an earlier copy of its list and through the onCreated
// callback.
struct ShapeFixture : CommandFixture {
    // Drains what building the base fixture left pending, because the tests compare the history
    // size with absolute numbers such as 0 and 1.
    ShapeFixture() { Manager().Flush(); }

    // A geometry item in L1 with the given record.
    GeometryItem* AddShape(const std::string& name, const Feature& record) {
        auto* geometry = AddTo<GeometryItem>(l1, name);
        // The record is assigned directly and not through a command, so adding a shape leaves no
        // history entry and a later Undo() does not take it away.
        GeometryItem::GetShapeData(*geometry) = record;
        // The direct assignment bypasses the shape, so it is marked as changed before update() is
        // called.
        geometry->GetPlanShape()->flags |= Tarn::Plan::Object::Changed;
        geometry->GetPlanShape()->update();
        return geometry;
    }

    // A polygons record of one ring per list given as plan (x, y) pairs.
    static Feature Rings(const std::vector<std::vector<double>>& rings,
                         const std::vector<int32_t>& parents) {
        // Needs one parent for each ring: -1 marks an outer ring, any other value is the index of
        // the ring that encloses this one as a hole.
        Feature f;
        f.flags = Feature::KindPolygons;
        for (size_t r = 0; r < rings.size(); ++r) {
            std::vector<Tarn::ShapeData::Vertex> v;
            // The bound i + 1 makes a trailing x without its y drop out instead of reading past
            // the end.
            for (size_t i = 0; i + 1 < rings[r].size(); i += 2) {
                // Plan y runs against world z, so the plan point (10, 5) becomes the vertex (10,
                // 0, -5).
                v.push_back({rings[r][i], 0.0, -rings[r][i + 1]});
            }
            Tarn::ShapeData::appendSegment(f, Segment::Contour, v.data(), int32_t(v.size()))
                    .parent = parents[r];
        }
        return f;
    }

    // The geometry items of L1 that were not there at the start.
    std::vector<GeometryItem*> NewGeometry(const std::vector<Item*>& before) const {
        // Compares by pointer and keeps the order of the layer's list, which the tests rely on
        // when they index the result or compare it with created. Items that left the layer are not
        // reported.
        std::vector<GeometryItem*> created;
        for (Item* item : l1->items) {
            if (std::find(before.begin(), before.end(), item) == before.end() &&
                item->asGeometryItem() != nullptr) {
                created.push_back(item->asGeometryItem());
            }
        }
        return created;
    }

    bool Contains(const Item* item) const {
        return std::find(l1->items.begin(), l1->items.end(), item) != l1->items.end();
    }

    ShapeOperationTarget Target() {
        ShapeOperationTarget target{l1, "piece", {}};
        // The callback captures this fixture, so the target must not be used after the fixture is
        // gone.
        target.onCreated = [this](GeometryItem* item) { created.push_back(item); };
        return target;
    }

    // Filled by onCreated in the order of the calls. It grows over several operations, so a test
    // that runs a second one clears it in between.
    std::vector<GeometryItem*> created;
};

TEST(ShapeEditOperations, DivideCutsTheSquareIntoHalvesInOneUndoableEntry) {
    ShapeFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    const std::vector<Item*> before = f.l1->items;
    // The model m1 is selected as well, to show that an item without a plan shape stays in the
    // layer untouched.
    std::vector<Identifiable*> selection{f.g1, f.m1};
    // The first count divides the edge P0-P1 and the second the edge P0-P3: 10 / 2 = 5 wide and 10
    // / 1 = 10 deep, hence the half extents 2.5 and 5 below.
    DivideShape(f.Target(), selection, 2, 1);
    Manager().Flush();

    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), Localize("Shape - Division"));
    EXPECT_FALSE(f.Contains(f.g1));
    EXPECT_TRUE(f.Contains(f.m1));
    const std::vector<GeometryItem*> halves = f.NewGeometry(before);
    ASSERT_EQ(halves.size(), 2u);
    // Vector equality also compares the order, so the callbacks must come in the order in which
    // the halves stand in the layer.
    EXPECT_EQ(f.created, halves);
    double area = 0.0;
    for (GeometryItem* half : halves) {
        EXPECT_EQ(half->GetName(), "piece");
        Tarn::Plan::Shape* shape = half->GetPlanShape();
        shape->update(); // box and triangles are rebuilt when the shape is next used
        const Feature& data = shape->data;
        EXPECT_NEAR(PlanArea(data), 50.0, 1e-9);
        EXPECT_NEAR(shape->box.halfExtent.x, 2.5, 1e-9); // 5 wide along P0-P1
        EXPECT_NEAR(shape->box.halfExtent.z, 5.0, 1e-9); // 10 along P0-P3
        EXPECT_FALSE(data.indices.empty());              // triangulated for drawing
        area += PlanArea(data);
    }
    EXPECT_NEAR(area, 100.0, 1e-9);

    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ShapeEditOperations, BufferGrowsAreasOrTheirOutlinesInOneUndoableEntry) {
    struct Case {
        const char* what;
        bool outline;
        bool singleSided;
        // Growing by 1 on every side gives 12 x 12 = 144. The outline's band leaves out the inner
        // 8 x 8 = 64, so two-sided it covers 80, and single-sided, inside the square only, 100 -
        // 64 = 36.
        double area; // the 10 x 10 square grown by 1 with mitred corners
    };
    // A single-sided buffer grows a line on its left side only: for this square's outline, a
    // band of width 1 inside it, where the two-sided buffer also takes the band outside.
    const Case cases[] = {{"area", false, false, 144.0},
                          {"outline", true, false, 144.0 - 64.0},
                          {"outline, single-sided", true, true, 100.0 - 64.0}};
    for (const Case& c : cases) {
        ShapeFixture f;
        const std::string dump = DumpDocument(*f.project, false);
        const std::vector<Item*> before = f.l1->items;
        BufferParameters parameters;
        parameters.distance = 1.0f;
        // Mitred corners keep the result square, which is what makes the exact areas possible.
        // Rounded corners would give 100 + 40 + pi, about 143.14, instead of 144.
        parameters.joinStyle = 2; // mitre
        parameters.outline = c.outline;
        parameters.singleSided = c.singleSided;
        std::vector<Identifiable*> selection{f.g1, f.m1}; // the model is no shape: left out
        ASSERT_TRUE(BufferShapes(f.Target(), selection, parameters)) << c.what;
        Manager().Flush();
        ASSERT_EQ(Manager().History().Size(), 1) << c.what;
        EXPECT_STREQ(Manager().History().Current()->command->name(), Localize("Shape - Buffer"));
        EXPECT_FALSE(f.Contains(f.g1)) << c.what;
        const std::vector<GeometryItem*> grown = f.NewGeometry(before);
        ASSERT_EQ(grown.size(), 1u) << c.what;
        EXPECT_NEAR(PlanArea(GeometryItem::GetShapeData(*grown[0])), c.area, 1e-9) << c.what;
        Undo();
        EXPECT_EQ(DumpDocument(*f.project, false), dump) << c.what;
        // The manager outlives the fixture of one pass, so its history is cleared here for the
        // next case, which again expects exactly one entry.
        Manager().Reset();
    }
}

TEST(ShapeEditOperations, BufferOfNothingRecordsNothing) {
    ShapeFixture f;
    BufferParameters parameters;
    // The square is 10 wide, so an inset of more than 5 already leaves nothing.
    parameters.distance = -20.0f; // shrinks the square away
    std::vector<Identifiable*> selection{f.g1};
    EXPECT_FALSE(BufferShapes(f.Target(), selection, parameters));
    // Flushed although the call returned false, so that a command queued in spite of it would show
    // in the history size.
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 0);
    EXPECT_TRUE(f.Contains(f.g1));
}

TEST(ShapeEditOperations, DivideLeavesShapesThatAreNoParallelogramOrGetNoCut) {
    struct Case {
        const char* what;
        std::vector<double> ring;
        int n;
        int m;
    };
    // In a parallelogram P0 + P2 equals P1 + P3. The trapezoid gives (8, 10) against (12, 10), and
    // the triangle and the five-cornered ring fail by their vertex count. The last two rings are
    // proper squares, so there the counts alone decide.
    const Case cases[] = {
            {"triangle", {0, 0, 10, 0, 0, 10}, 2, 2},
            {"trapezoid", {0, 0, 10, 0, 8, 10, 2, 10}, 2, 1},
            {"five vertices", {0, 0, 10, 0, 10, 10, 5, 12, 0, 10}, 2, 1},
            {"no count divides by zero", {0, 0, 10, 0, 10, 10, 0, 10}, 0, -3},
            {"one by one gives no cut", {0, 0, 10, 0, 10, 10, 0, 10}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeFixture f;
        GeometryItem* shape = f.AddShape("S", ShapeFixture::Rings({c.ring}, {-1}));
        const std::string dump = DumpDocument(*f.project, false);
        std::vector<Identifiable*> selection{shape};
        DivideShape(f.Target(), selection, c.n, c.m);
        Manager().Flush();
        // Compared without an undo, as the operation itself must leave the document alone.
        EXPECT_EQ(DumpDocument(*f.project, false), dump);
        EXPECT_TRUE(f.created.empty());
    }
}

TEST(ShapeEditOperations, UniteReplacesTheItemsByTheUnion) {
    ShapeFixture f;
    // Overlaps the fixture's square in a 5 x 5 corner, so the union covers 100 + 100 - 25 = 175.
    GeometryItem* other =
            f.AddShape("G3", ShapeFixture::Rings({{5, 5, 15, 5, 15, 15, 5, 15}}, {-1}));
    GeometryItem* far = f.AddShape("G4", ShapeFixture::Rings({{40, 0, 44, 0, 44, 4, 40, 4}}, {-1}));
    const std::string dump = DumpDocument(*f.project, false);
    // Taken after both shapes were added, so that NewGeometry() reports the union alone and not G3
    // or G4.
    const std::vector<Item*> before = f.l1->items;

    std::vector<Item*> items{f.g1, other};
    ASSERT_TRUE(UniteShapes(f.Target(), "Shape - Union", Tarn::kIconUnion, items, false));
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), Localize("Shape - Union"));
    std::vector<GeometryItem*> united = f.NewGeometry(before);
    ASSERT_EQ(united.size(), 1u);
    EXPECT_NEAR(PlanArea(united[0]->GetPlanShape()->data), 175.0, 1e-9);
    EXPECT_FALSE(f.Contains(f.g1));
    EXPECT_FALSE(f.Contains(other));
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);

    // Disjoint shapes with the split flag: one item per part.
    f.created.clear();
    // Uses g1 again, which relies on the undo having put the same object back into the layer and
    // not a copy of it.
    std::vector<Item*> apart{f.g1, far};
    ASSERT_TRUE(UniteShapes(f.Target(), "Shape - Union", Tarn::kIconUnion, apart, true));
    Manager().Flush();
    // The square and G4 do not touch, so their union has two parts and the split flag gives each
    // an item of its own.
    EXPECT_EQ(f.created.size(), 2u);
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ShapeEditOperations, UniteOfASelfCrossingShapeChangesNothing) {
    ShapeFixture f;
    // The edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5, 5). One such shape makes the whole
    // union fail, even though g1 is valid.
    GeometryItem* bowtie =
            f.AddShape("B", ShapeFixture::Rings({{0, 0, 10, 10, 10, 0, 0, 10}}, {-1}));
    const std::string dump = DumpDocument(*f.project, false);
    std::vector<Item*> items{f.g1, bowtie};
    EXPECT_FALSE(UniteShapes(f.Target(), "Shape - Union", Tarn::kIconUnion, items, false));
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 0);
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ShapeEditOperations, CascadeSplitsMultiPartShapesIntoOneItemPerPart) {
    ShapeFixture f;
    Feature lines;
    lines.flags = Feature::KindLines;
    const Tarn::ShapeData::Vertex chain[2] = {{0, 0, 0}, {1, 0, 0}};
    // The three strips are identical on purpose: parts are counted by segment, and equal ones are
    // not merged.
    for (int i = 0; i < 3; ++i) Tarn::ShapeData::appendSegment(lines, Segment::LineStrip, chain, 2);
    GeometryItem* lineItem = f.AddShape("L", lines);

    Feature twoPoints;
    twoPoints.flags = Feature::KindPoints;
    // Two segments of one point each, so the item has several parts and yet must not be split,
    // because it holds points.
    Tarn::ShapeData::appendSegment(twoPoints, Segment::Points, chain, 1);
    Tarn::ShapeData::appendSegment(twoPoints, Segment::Points, chain + 1, 1);
    GeometryItem* pointItem = f.AddShape("P", twoPoints);

    // Two outer rings, the second with a hole.
    GeometryItem* areaItem = f.AddShape("A", ShapeFixture::Rings({{0, 0, 4, 0, 4, 4, 0, 4},
                                                                  {10, 0, 20, 0, 20, 10, 10, 10},
                                                                  {12, 2, 14, 2, 14, 4, 12, 4}},
                                                                 {-1, -1, 1}));
    const std::string dump = DumpDocument(*f.project, false);

    // With nothing but points selected there is nothing to split, which the return value reports.
    // In the mixed selection below the same item is merely passed over.
    std::vector<Identifiable*> onlyPoints{pointItem};
    EXPECT_FALSE(CascadeShapes(f.Target(), onlyPoints));

    const std::vector<Item*> before = f.l1->items;
    std::vector<Identifiable*> selection{lineItem, pointItem, areaItem};
    ASSERT_TRUE(CascadeShapes(f.Target(), selection));
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), Localize("Shape - Cascade"));
    EXPECT_FALSE(f.Contains(lineItem));
    EXPECT_TRUE(f.Contains(pointItem));
    EXPECT_FALSE(f.Contains(areaItem));
    const std::vector<GeometryItem*> parts = f.NewGeometry(before);
    // Three parts come from the lines and two from the areas, in the order of the selection:
    // indices 0 to 2 are the strips, 3 and 4 the outer rings.
    ASSERT_EQ(parts.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        const Feature& data = parts[i]->GetPlanShape()->data;
        EXPECT_EQ(data.flags & Feature::KindMask, Feature::KindLines);
        ASSERT_EQ(data.segments.size(), 1u);
        EXPECT_EQ(data.segments[0].count, 2);
    }
    EXPECT_NEAR(PlanArea(parts[3]->GetPlanShape()->data), 16.0, 1e-9);
    const Feature& holed = parts[4]->GetPlanShape()->data;
    ASSERT_EQ(holed.segments.size(), 2u);
    // The hole named ring 1 as its parent in the source. In its own item the outer ring is segment
    // 0, so the index has to be renumbered along with the split.
    EXPECT_EQ(holed.segments[1].parent, 0);
    // The 10 x 10 ring less its 2 x 2 hole: 100 - 4 = 96.
    EXPECT_NEAR(PlanArea(holed), 96.0, 1e-9);

    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ShapeEditOperations, OriginateMovesTheBoxCornerToTheOriginAtTheNextFlush) {
    ShapeFixture f;
    Feature box;
    box.flags = Feature::KindLines;
    // The corner that goes to the origin has the smallest x and y but the largest z, which is the
    // lowest plan y. Here it is (4, 1, 4), so (4, 1, -2) becomes (0, 0, -6) and (6, 3, 4) becomes
    // (2, 2, 0).
    const Tarn::ShapeData::Vertex corners[2] = {{4, 1, -2}, {6, 3, 4}};
    Tarn::ShapeData::appendSegment(box, Segment::LineStrip, corners, 2);
    GeometryItem* shape = f.AddShape("O", box);
    const std::string dump = DumpDocument(*f.project, false);

    std::vector<Identifiable*> selection{shape, f.m1};
    OriginateShapes("Shape - Originate", Tarn::kIconOriginate, selection);
    EXPECT_EQ(shape->GetPlanShape()->data.vertices[0].x, 4.0); // not before the flush
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    const Feature& moved = shape->GetPlanShape()->data;
    EXPECT_EQ(moved.vertices[0], (Tarn::ShapeData::Vertex{0, 0, -6}));
    EXPECT_EQ(moved.vertices[1], (Tarn::ShapeData::Vertex{2, 2, 0}));
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ShapeEditOperations, MoveItemsAppendsWhatTheTargetTakes) {
    ShapeFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    std::vector<Identifiable*> selection{f.g1, f.m1};
    MoveItems(selection, f.l2);
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), Localize("Item - Move"));
    // Stops the test before size() - 2 can wrap around on a shorter list.
    ASSERT_GE(f.l2->items.size(), 2u);
    // The moved items stand at the end of the target's list in the order of the selection, behind
    // whatever it held before.
    EXPECT_EQ(f.l2->items[f.l2->items.size() - 2], f.g1);
    EXPECT_EQ(f.l2->items.back(), f.m1);
    EXPECT_EQ(f.g1->GetParent(), f.l2);
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ShapeEditOperations, CommitIntoALayerWithoutGeometryKeepsTheSources) {
    ShapeFixture f;
    // Set directly and before the dump, so the changed type is part of the state that must be
    // kept.
    f.l1->layerType = kLayerSymbol;
    ASSERT_FALSE(Layer::AcceptsItemKind(f.l1, kItemTypeGeometry));
    const std::string dump = DumpDocument(*f.project, false);
    std::vector<Feature> results{ShapeFixture::Rings({{0, 0, 1, 0, 1, 1}}, {-1})};
    std::vector<Identifiable*> sources{f.g1};
    // Hands finished results to the commit step. As the layer cannot take them, the source must
    // not be removed either, or the shape would be lost without a replacement.
    CommitShapeOperation(f.Target(), results, "Shape - Union", Tarn::kIconUnion, sources);
    Manager().Flush();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
    EXPECT_TRUE(f.created.empty());
}

} // namespace
