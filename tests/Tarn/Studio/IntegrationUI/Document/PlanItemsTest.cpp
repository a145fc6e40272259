/*
 * Exercises geometry, POI, graph and annotation items in a document and the plan objects that the
 * first three drive. The usual path is to change an item's fields, set the matching `pending` bit,
 * call update() and then read the plan shape, label, node or edge. Links between items carry
 * notices of change and removal, which leave pending bits for a later update() to consume. A test
 * that needs a project makes its own ProjectFixture, while LocaleConfig::Current() and
 * CommandManager::Get() are shared by all tests, so those that change them put them back or reset
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <math/mat4.h>
#include <math/vec3.h>

#include "DocumentTestSupport.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using filament::math::mat4;

namespace {

// A closed square ring from (0, 0, 0) to (10, 0, -10) in the plan.
GeometryItem* AddSquare(ProjectFixture& f) {
    auto* geometry = f.AddItem<GeometryItem>();
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*geometry);
    data.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 0, -10}};
    // The segment takes the four vertices above as one ring; being closed, it has a fourth edge
    // from (0, 0, -10) back to the start.
    Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
    // The vertices went straight into the shape data, which the item does not notice, so the bit
    // is set by hand; without it update() would leave the plan shape unmarked.
    geometry->pending |= GeometryItem::kPendingContent;
    geometry->update();
    // The order matters: the item's update marks the shape as changed, and the shape's own update
    // comes after it.
    geometry->GetPlanShape()->update();
    return geometry;
}

// Removes an item the way the remove command does.
void RemoveItem(ProjectFixture& f, Item* item) {
    // The command is run directly, not through the CommandManager. Callers go on using the removed
    // item (an edge's end, for example), so removal must not destroy it.
    CommandItemAddOrRemove<1>(f.project, f.layer, item).redo();
}

} // namespace

TEST(POIItem, DefaultsAndTheMissingCategoryIssue) {
    ProjectFixture f;
    auto* poi = f.AddItem<POIItem>();
    EXPECT_EQ(poi->visibility, 3);
    EXPECT_EQ(poi->display, 3);
    EXPECT_EQ(poi->category, 0);
    EXPECT_EQ(poi->itemType, kItemTypePOI);
    // Category 0 counts as missing, and it is the only cause of the issue here: setting a category
    // clears it.
    EXPECT_TRUE(poi->hasIssue());
    poi->category = 1201;
    EXPECT_FALSE(poi->hasIssue());
    // The item was added without a name, so the display name is built from its id and kind: id 12
    // would give "#12 (POI)".
    EXPECT_EQ(std::string(poi->displayName()), "#" + std::to_string(poi->GetId()) + " (POI)");
}

TEST(POIItem, MultiLineDisplayTextOfThePrimaryLocale) {
    ProjectFixture f;
    // The copy is taken before the primary locale changes. The ASSERT_NE below can end the test
    // early, but it stands ahead of that change, so the shared setting cannot be left altered.
    const LocaleConfig saved = LocaleConfig::Current();
    auto* poi = f.AddItem<POIItem>("poi");
    const int primary = LocaleConfig::Current().primary;
    poi->textDisplay.texts[primary] = "Two\nWords";
    poi->pending |= POIItem::kPendingText;
    poi->update();
    EXPECT_EQ(poi->pending, 0u);
    EXPECT_NE(poi->GetState() & Statable::kMultiLineLabel, 0u);
    // The line break becomes a space in the display name, and the shown text takes precedence over
    // the item's name "poi".
    EXPECT_STREQ(poi->displayName(), "Two Words");
    ASSERT_NE(poi->GetLabel(), nullptr);
    // The label points at the item's own string and holds no copy, so it must not be used after
    // the item is gone.
    EXPECT_EQ(poi->GetLabel()->text, &poi->textDisplay.texts[primary]);

    // Another locale shows at the next update; its text has one line.
    LocaleConfig::Current().primary = (primary + 1) % LocaleString::kCount;
    // The old text with its line break stays in its own slot. The state bit, the label and the
    // display name must follow the new primary slot alone.
    poi->textDisplay.texts[LocaleConfig::Current().primary] = "One";
    poi->pending |= POIItem::kPendingText;
    poi->update();
    EXPECT_EQ(poi->GetState() & Statable::kMultiLineLabel, 0u);
    EXPECT_EQ(*poi->GetLabel()->text, "One");
    EXPECT_STREQ(poi->displayName(), "One");
    LocaleConfig::Current() = saved;
}

TEST(POIItem, LabelFollowsItsGeometryUntilTheGeometryGoes) {
    ProjectFixture f;
    GeometryItem* square = AddSquare(f);
    auto* poi = f.AddItem<POIItem>();
    // The centre of the square, 5 units from each side. The label is tied to the shape by an
    // offset, where a graph node would snap onto an edge.
    poi->setPosition(double3(5, 0, -5));
    poi->SetGeometry(square);
    poi->update();
    EXPECT_EQ(poi->GetLabel()->anchor.kind, Tarn::Plan::SnapAnchor::ByOffset);
    EXPECT_EQ(poi->GetLabel()->anchor.target, square->GetPlanShape());

    // Removing the geometry tells the POI; the next update unanchors the label, and the link
    // itself stays.
    RemoveItem(f, square);
    EXPECT_NE(poi->pending & POIItem::kPendingGeometry, 0u);
    poi->update();
    EXPECT_EQ(poi->GetLabel()->anchor.kind, Tarn::Plan::SnapAnchor::Unbound);
    // A set `geometry` therefore does not prove that the geometry is still in the project; code
    // that needs to know must ask the geometry itself.
    EXPECT_EQ(poi->geometry, square);
}

// The kinds that link to a geometry item keep the project's link table in step with their
// `geometry`: setting it moves the entry, and a destroyed item leaves it.
template <class T> class GeometryLink : public ::testing::Test {};
using GeometryLinkKinds = ::testing::Types<POIItem, GraphNodeItem>;
// The suite runs once for each kind in the list. A kind added there needs SetGeometry, SetOwner,
// `geometry`, `pending` and kPendingGeometry.
TYPED_TEST_SUITE(GeometryLink, GeometryLinkKinds);

TYPED_TEST(GeometryLink, SetGeometryMovesTheLinkAndTheItemLeavesItWhenDestroyed) {
    ProjectFixture f;
    GeometryItem* first = AddSquare(f);
    GeometryItem* second = AddSquare(f);
    const ItemLinkTable& links = f.project->links;
    // Made outside the project, so that the test decides when the item gets its owner and when it
    // is destroyed.
    auto item = std::make_unique<TypeParam>();
    // Kept for lookups after the item is destroyed; from then on it is compared as an address and
    // must not be dereferenced.
    const Identifiable* address = item.get();
    auto linked = [&](const GeometryItem* geometry) {
        // A geometry may have no entry in the table at all, so a null set counts as not linked.
        const ItemLinkTable::LinkSet* set = links.Find(geometry);
        return set != nullptr && set->contains(const_cast<Identifiable*>(address));
    };

    // Without an owner only the pointer and the pending bit change.
    item->SetGeometry(first);
    EXPECT_EQ(item->geometry, first);
    EXPECT_NE(item->pending & TypeParam::kPendingGeometry, 0u);
    EXPECT_FALSE(linked(first));
    // Back to null before the owner is set, so that the first step below is a real change from no
    // geometry to `first`.
    item->SetGeometry(nullptr);

    item->SetOwner(f.project);
    struct Step {
        GeometryItem* target;
        bool linkedToFirst;
        bool linkedToSecond;
    };
    const Step steps[] = {
            {first, true, false},
            {second, false, true}, // moved: the old entry no longer holds the item
            {nullptr, false, false},
            {second, false, true},
    };
    for (const Step& step : steps) {
        // Cleared in each step, so that the bit found afterwards was set by this very call, also
        // when the target is null.
        item->pending = 0;
        item->SetGeometry(step.target);
        EXPECT_EQ(item->geometry, step.target);
        EXPECT_EQ(item->pending & TypeParam::kPendingGeometry, TypeParam::kPendingGeometry);
        EXPECT_EQ(linked(first), step.linkedToFirst);
        EXPECT_EQ(linked(second), step.linkedToSecond);
    }

    // The last step left the item linked to `second`, so its destructor has an entry to leave. The
    // project is still alive at this point.
    item.reset();
    // The entry outlives the link: code that asks whether something is linked must look into the
    // set, as HasEntry alone does not tell.
    EXPECT_TRUE(links.HasEntry(second));
    EXPECT_FALSE(linked(second));
}

// A negative weight closes one direction. {1, -1} gives the second-negative bit, {-1, 1} the
// first-negative one, and two positive weights give both ways whatever their size, as {0.5, 2}
// shows. When both are negative the second one decides.
TEST(GraphEdgeItem, DirectionBitsFollowTheWeights) {
    ProjectFixture f(kLayerRoute);
    auto* a = f.AddItem<GraphNodeItem>();
    auto* b = f.AddItem<GraphNodeItem>();
    auto* edge = f.AddItem<GraphEdgeItem>();
    edge->from = a;
    edge->to = b;
    const struct {
        float w0, w1;
        std::uint32_t bits;
    } cases[] = {
            {1, -1, Tarn::Plan::Object::EdgeSecondWeightNegative},
            {-1, 1, Tarn::Plan::Object::EdgeFirstWeightNegative},
            {-1, -1, Tarn::Plan::Object::EdgeSecondWeightNegative},
            {1, 1, Tarn::Plan::Object::EdgeBothWays},
            {0.5f, 2, Tarn::Plan::Object::EdgeBothWays},
    };
    for (const auto& c : cases) {
        edge->weights = {c.w0, c.w1};
        edge->pending |= GraphEdgeItem::kPendingContent;
        edge->update();
        // One edge goes through all the cases, so the equality also proves that update() clears
        // the direction bits of the case before. The mask keeps other flags out of it.
        EXPECT_EQ(edge->GetPlanEdge()->flags & Tarn::Plan::Object::EdgeDirectionMask, c.bits)
                << c.w0 << ", " << c.w1;
    }
    EXPECT_EQ(edge->GetPlanEdge()->from, a->GetPlanNode());
    EXPECT_EQ(edge->GetPlanEdge()->to, b->GetPlanNode());
    // The test set only `from` and `to`; entering the edge in the edge sets of both nodes is the
    // item's own work.
    EXPECT_TRUE(a->edges.contains(edge) && b->edges.contains(edge));
    EXPECT_NE(edge->GetState() & Statable::kPinnedToLayer, 0u);
}

TEST(GraphEdgeItem, ActiveAndVisibleOnlyWithBothEnds) {
    ProjectFixture f(kLayerRoute);
    auto* a = f.AddItem<GraphNodeItem>();
    auto* b = f.AddItem<GraphNodeItem>();
    auto* edge = f.AddItem<GraphEdgeItem>();
    EXPECT_FALSE(edge->isActive());
    EXPECT_FALSE(edge->isVisible());
    edge->from = a;
    edge->to = b;
    EXPECT_TRUE(edge->isActive());
    EXPECT_TRUE(edge->isVisible());
    EXPECT_TRUE(edge->Connects(b));
    EXPECT_FALSE(edge->Connects(edge));

    // Cleared before the removal, so that the equality at the end covers the removal and the
    // notice together: they may leave kPendingContent and no other bit.
    edge->pending = 0;
    RemoveItem(f, b); // an end is removed: the edge is neither active nor visible
    EXPECT_FALSE(edge->isActive());
    EXPECT_FALSE(edge->isVisible());
    b->onLinkedObjectChanged(edge); // not linked the other way: nothing
    edge->onLinkedObjectChanged(b);
    EXPECT_EQ(edge->pending, GraphEdgeItem::kPendingContent);
}

TEST(GraphNodeItem, TransitNodesNeedJointsAndAVisibleGeometry) {
    ProjectFixture f(kLayerGeneral);
    GeometryItem* square = AddSquare(f);
    auto* node = f.AddItem<GraphNodeItem>();
    auto* other = f.AddItem<GraphNodeItem>();
    auto* e1 = f.AddItem<GraphEdgeItem>();
    auto* e2 = f.AddItem<GraphEdgeItem>();
    // A node without edges and joints holds no table memory for them.
    EXPECT_EQ(node->edges.bucket_count(), 0u);
    EXPECT_EQ(node->joints.bucket_count(), 0u);
    EXPECT_TRUE(node->hasIssue()); // no edge ends here
    // Being in the set is enough: these edges have no ends of their own, and still the node's
    // issue goes away.
    node->edges.insert(e1);
    node->edges.insert(e2);
    EXPECT_FALSE(node->hasIssue());

    // From here the transit conditions are met one by one: a joint, a geometry, and a geometry
    // that is not hidden. The edges stay in place, so an issue that remains comes from the transit
    // rules.
    node->transitType = 6; // elevator
    EXPECT_TRUE(node->hasIssue());
    node->joints.insert({other, 1.0f});
    EXPECT_TRUE(node->hasIssue()); // no geometry yet
    node->SetGeometry(square);
    EXPECT_FALSE(node->hasIssue());
    square->setHidden(true);
    EXPECT_TRUE(node->hasIssue());
    square->setHidden(false);

    // The transit mark, and the link to the square: the node snaps onto the nearest edge.
    node->GetPlanNode()->point = double3(4, 0, -1);
    // SetGeometry above already left kPendingGeometry, which no update has consumed yet, so this
    // single update() handles both the mark and the snap.
    node->pending |= GraphNodeItem::kPendingText;
    node->update();
    EXPECT_NE(node->GetPlanNode()->flags & Tarn::Plan::Object::NodeTransit, 0u);
    EXPECT_EQ(node->GetPlanNode()->anchor.kind, Tarn::Plan::SnapAnchor::ToEdge);
    EXPECT_NE(node->GetPlanNode()->flags & Tarn::Plan::Object::NodeAnchoredToEdge, 0u);
    // The point (4, 0, -1) lies 1 from the side z = 0, 4 from x = 0, 6 from x = 10 and 9 from z =
    // -10. It drops onto z = 0 and keeps its x of 4.
    EXPECT_NEAR(node->GetPlanNode()->point.x, 4.0, 1e-9);
    EXPECT_NEAR(node->GetPlanNode()->point.z, 0.0, 1e-9);

    // Notifications sort themselves out by what the other object is to this node.
    node->pending = 0;
    node->onLinkedObjectChanged(e1);
    node->onLinkedObjectChanged(other);
    node->onLinkedObjectChanged(square);
    EXPECT_EQ(node->pending, GraphNodeItem::kPendingJoints | GraphNodeItem::kPendingEdges |
                                     GraphNodeItem::kPendingGeometry);
    // Removal goes further than a change notice: the node drops the other object from its sets, or
    // clears `geometry`, within the call and without waiting for update().
    node->onLinkedObjectRemoved(e2);
    node->onLinkedObjectRemoved(other);
    EXPECT_FALSE(node->edges.contains(e2));
    EXPECT_TRUE(node->joints.empty());
    node->onLinkedObjectRemoved(square);
    EXPECT_EQ(node->geometry, nullptr);
    node->update();
    EXPECT_EQ(node->GetPlanNode()->anchor.kind, Tarn::Plan::SnapAnchor::Unbound);
    EXPECT_EQ(node->GetPlanNode()->flags & Tarn::Plan::Object::NodeAnchoredToEdge, 0u);
    // Joints and edges stay for others to consume.
    EXPECT_EQ(node->pending, GraphNodeItem::kPendingJoints | GraphNodeItem::kPendingEdges);
}

TEST(GeometryItem, ContentChangeMarksTheShapeChanged) {
    ProjectFixture f(kLayerShape);
    auto* geometry = f.AddItem<GeometryItem>();
    Tarn::Plan::Shape* shape = geometry->GetPlanShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->item, geometry);
    // Cleared by hand, as a new shape may carry the flag already and would then hide what the
    // updates do.
    shape->flags &= ~Tarn::Plan::Object::Changed;
    const std::uint16_t version = geometry->GetRecord()->version;
    geometry->update(); // nothing pending
    EXPECT_EQ(shape->flags & Tarn::Plan::Object::Changed, 0u);
    geometry->pending |= GeometryItem::kPendingContent;
    geometry->update();
    EXPECT_NE(shape->flags & Tarn::Plan::Object::Changed, 0u);
    // The version rises by one over two updates, so the idle one added nothing. The cast matters
    // at the top of the range: after 65535 comes 0, while the plain sum would be the int 65536.
    EXPECT_EQ(geometry->GetRecord()->version, static_cast<std::uint16_t>(version + 1));
}

TEST(PlanItemCopies, GeometryAndPOICopiesGoIntoAcceptingLayers) {
    ProjectFixture f(kLayerGeneral);
    // Copying records commands in the shared manager. It is emptied here and again at the end,
    // while the fixture still lives, so that no command is left pointing into a destroyed project.
    Tarn::Studio::CommandManager::Get().Reset();
    GeometryItem* square = AddSquare(f);
    auto* poi = f.AddItem<POIItem>("named");
    poi->textFull.texts[0] = "Full";
    poi->textDisplay.texts[1] = "Shown";
    // Category, visibility and display all differ from their defaults (0, 3 and 3), so the copy
    // shows which fields were carried over.
    poi->category = 7;
    poi->visibility = 1;
    poi->display = 2;
    poi->usage = 1;
    poi->setPosition(double3(3, 0, -4));

    TypeFactoryBase* geometries = square->typeFactory();
    // With no layer given, the copy joins the source's own layer, as its last item.
    auto* copy = static_cast<GeometryItem*>(geometries->cloneItem(*square, nullptr, "copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "copy");
    EXPECT_EQ(copy->GetParent(), f.layer);
    EXPECT_EQ(f.layer->items.back(), copy);
    EXPECT_NE(copy->GetUUID(), square->GetUUID());
    EXPECT_EQ(GeometryItem::GetShapeData(*copy), GeometryItem::GetShapeData(*square));
    EXPECT_EQ(copy->GetPlanShape()->item, copy);

    auto* poiCopy = static_cast<POIItem*>(poi->typeFactory()->cloneItem(*poi, nullptr, "ignored"));
    ASSERT_NE(poiCopy, nullptr);
    // The POI factory drops the name it is given, where the geometry factory uses it.
    EXPECT_EQ(poiCopy->GetName(), "");
    EXPECT_EQ(poiCopy->textFull, poi->textFull);
    EXPECT_EQ(poiCopy->textDisplay, poi->textDisplay);
    EXPECT_EQ(poiCopy->category, 7);
    EXPECT_EQ(poiCopy->visibility, 1);
    EXPECT_EQ(poiCopy->display, 3); // not copied
    EXPECT_EQ(poiCopy->usage, 0u);
    EXPECT_EQ(poiCopy->worldPosition(), double3(3, 0, -4));
    EXPECT_EQ(poiCopy->pending, 0u); // applied at once

    // A layer that refuses the kind gets no copy and records nothing.
    Layer* shapes = Project::CreateItem<Layer>(f.project, "shapes");
    Layer::ApplyLayerType(shapes, kLayerShape);
    shapes->stage = f.stage;
    const std::size_t items = f.layer->items.size();
    EXPECT_EQ(poi->typeFactory()->cloneItem(*poi, shapes, ""), nullptr);
    // The same Shape layer refuses the POI and takes the geometry, so the refusal comes from the
    // item's kind. The explicit target also keeps the copy out of the source's layer.
    EXPECT_NE(geometries->cloneItem(*square, shapes, ""), nullptr);
    EXPECT_EQ(f.layer->items.size(), items);
    EXPECT_EQ(shapes->items.size(), 1u);
    Tarn::Studio::CommandManager::Get().Reset();
}

// The anchor is a number in base 3: its nines give the height (0 top, 1 middle, 2 bottom), the
// other two digits the place across. 22 = 2 * 9 + 1 * 3 + 1 is bottom centre, so the unit box
// moves up by 0.5 to stand on the origin.
TEST(AnnotationItem, LocalBoundsPutTheAnchorAtTheOrigin) {
    const struct {
        int anchor;
        double3 center;
    } cases[] = {
            {22, {0, 0.5, 0}},      // bottom centre
            {13, {0, 0, 0}},        // centre
            {0, {0.5, -0.5, -0.5}}, // top, left, front corner
            {26, {-0.5, 0.5, 0.5}}, // bottom, right, back corner
            {4, {0, -0.5, 0}},      // top centre
    };
    for (const auto& c : cases) {
        AnnotationItem item;
        item.anchor = static_cast<std::uint8_t>(c.anchor);
        const Tarn::Box box = item.localBounds();
        EXPECT_EQ(box.center, c.center) << "anchor " << c.anchor;
        EXPECT_EQ(box.halfExtent, double3(0.5));
    }
}

TEST(AnnotationItem, OverlayColoursAndTicks) {
    ProjectFixture f;
    auto* note = f.AddItem<AnnotationItem>();
    note->classId = "door";
    EXPECT_EQ(std::string(note->displayName()), "door #" + std::to_string(note->GetId()));
    EXPECT_NE(note->GetState() & Statable::kAlwaysDrawOverlay, 0u);
    note->setTransform(mat4::translation(double3(10, 0, 0)) * mat4::scaling(double3(2, 4, 6)));
    // The overlay is given in world coordinates, so the new transform has to be committed before
    // it is built.
    Tarn::Studio::IntegrationUI::Testing::EngineContext().commitTransforms();

    AnnotationItem::Overlay overlay = note->BuildOverlay();
    EXPECT_EQ(overlay.color, 0x7F00FFFFu); // yellow at half alpha: not selected
    // The local centre (0, 0.5, 0) is scaled by 4 in y and moved by 10 in x, giving (10, 2, 0).
    // The half axis 0.5 becomes 2, so the top face and the tick's start lie at y = 4.
    EXPECT_EQ(overlay.center, double3(10, 2, 0));
    EXPECT_EQ(overlay.anchor, double3(10, 0, 0)); // anchor 22 stays at the node's origin
    EXPECT_EQ(overlay.axes[1], double3(0, 2, 0));
    EXPECT_EQ(overlay.ticks[1][0], double3(10, 4, 0));
    EXPECT_EQ(overlay.ticks[1][1], double3(10, 5, 0));

    note->select();
    overlay = note->BuildOverlay();
    EXPECT_TRUE(overlay.selected);
    EXPECT_EQ(overlay.color, 0xFF00FFFFu);
    // Red goes into the lowest byte and alpha into the highest. 0.5 * 255 = 127.5 rounds to 0x80,
    // 0.25 * 255 = 63.75 to 0x40, and the alpha of 2.0 is clamped to 0xFF.
    EXPECT_EQ(AnnotationItem::PackColor({0.5f, 0.25f, 1.0f, 2.0f}, true), 0xFFFF4080u);
}

TEST(AnnotationItem, WatchesItsObjectLikeAnAssetReference) {
    ProjectFixture f;
    auto* note = f.AddItem<AnnotationItem>();
    auto* target = f.AddItem<GeometryItem>();
    EXPECT_FALSE(note->object.pollChanged());
    note->object.Set(target);
    EXPECT_TRUE(note->object.isValid());
    EXPECT_TRUE(note->object.pollChanged());
    // Polling consumes the change: it is reported once, so two readers of one reference would take
    // it from each other.
    EXPECT_FALSE(note->object.pollChanged());
    target->pending |= GeometryItem::kPendingContent;
    target->update(); // a recorded change
    EXPECT_TRUE(note->object.pollChanged());
    RemoveItem(f, target);
    // A removal is reported as a change too, so a reader that polls learns of it and can then find
    // the reference invalid.
    EXPECT_TRUE(note->object.pollChanged());
    EXPECT_FALSE(note->object.isValid());
}
