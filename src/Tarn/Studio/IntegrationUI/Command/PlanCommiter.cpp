/*
 * Turns clicks and drags in the plan view into document edits, grouped in command batches. The
 * drawing methods collect points in a Plan::Shape and, on the finishing click or confirmation,
 * create items in mLayer and clear the drawing through clearShapeAndSetMode. Edits of existing
 * shapes and graphs go two ways: either a command makes the change, or the change was made already
 * and the command is pushed as Applied to record it. In a graph drawing, links runs parallel to
 * the vertices and holds what each one was snapped to.
 */
#include "Tarn/Studio/IntegrationUI/Command/PlanCommiter.h"

#include <algorithm>
#include <cmath>
#include <typeindex>
#include <utility>

#include <fmt/format.h>
#include <math/vec2.h>
#include <tsl/robin_map.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Format/FillFeatureTemplate.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/ObjectSet.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkGeometry.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeMerge.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandModeChange.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslateMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeConfirmOrCancel.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexAdd.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Command/ShapeEditOperations.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

void PlanCommiter::appendVertex(Plan::Shape& drawing, const double3& point) {
    // The vertices of a drawing are no document edit: only its commit becomes a history entry.
    const int count = drawing.vertexCount();
    // The point goes behind the last vertex; an empty drawing has no last index, so 0 is passed
    // instead of -1.
    ShapeData::insertVertexAfter(drawing.data, count > 0 ? count - 1 : 0, point);
    drawing.markChanged();
}

// Turns an outline into one geometry item and then drops the drawing. False means that no item was
// made and the drawing is still there, so the user can go on with it.
bool PlanCommiter::commitOutline(Plan::Shape& drawing, const std::vector<double3>& outline,
                                 bool lines) {
    // A missing layer, or one that refuses geometry, keeps the drawing for another layer.
    if (mLayer == nullptr || !Layer::AcceptsItemKind(mLayer, kItemTypeGeometry)) return false;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Shape - Confirm"), kIconShape);
    auto* item = static_cast<GeometryItem*>(CreateItemInLayer(
            mLayer, typeid(GeometryItem), kItemTypeGeometry, std::string(), true));
    if (item == nullptr) {
        // The batch is already open at this point, so this exit has to close it as well.
        manager.EndBatch();
        return false;
    }
    Impl::FeatureD& data = GeometryItem::GetShapeData(*item);
    data.flags = lines ? Impl::FeatureD::KindLines : Impl::FeatureD::KindPolygons;
    data.vertices = outline;
    // Everything derived from earlier vertices is emptied, so that the single segment added below
    // describes the whole shape. An outline of five points gives offset 0 and count 5.
    data.indices.clear();
    data.addedVertices.clear();
    data.segments.clear();
    Impl::FeatureSegment segment;
    segment.offset = 0;
    segment.count = static_cast<int32_t>(outline.size());
    segment.kind = lines ? Impl::FeatureSegment::LineStrip : Impl::FeatureSegment::Contour;
    data.segments.push_back(segment);
    // The data was written straight into the item, so all pending bits are set before refresh is
    // called.
    item->pending = ~std::uint32_t{0};
    item->refresh();
    // Clearing inside the batch puts the new item and the vanished drawing into the same history
    // entry.
    clearShapeAndSetMode(&drawing, DocumentContext::Instance().CurrentMode());
    manager.EndBatch();
    return true;
}

// Handles one event of free drawing. A click adds a vertex, or finishes when it hits the first
// vertex again; a confirmation without a click finishes with the vertices there are. True means
// that a vertex was added or the shape was committed.
bool PlanCommiter::addShapeVertex(Plan::Shape& drawing, const double3& point, bool clicked,
                                  bool confirm) {
    const bool lines = mLines;
    const int count = drawing.vertexCount();
    bool closing = false;
    if (clicked) {
        // The comparison is exact, so the click must deliver the very coordinates of the first
        // vertex. With fewer than three vertices such a click is treated as an ordinary point and
        // goes through the validity test.
        closing = count >= 3 && point == drawing.vertex(0);
        if (!closing) {
            // A vertex that would make the drawing cross itself or repeat a point is refused.
            Impl::FeatureD trial = drawing.data;
            ShapeData::insertVertexAfter(trial, count > 0 ? count - 1 : 0, point);
            if (!trial.isValid()) return false;
            appendVertex(drawing, point);
            return true;
        }
    } else if (!confirm || count < (lines ? 2 : 3)) {
        return false;
    }
    std::vector<double3> outline = drawing.data.vertices;
    // A closed line has to repeat its start: A, B, C becomes A, B, C, A. An area stays A, B, C,
    // because its contour closes by itself.
    if (lines && closing) outline.push_back(outline.front());
    return commitOutline(drawing, outline, lines);
}

// The first two clicks are stored as vertices, and the third only serves to compute the outline.
// It is never appended, so after a failure the drawing still has its two points and the next click
// is again a third one.
bool PlanCommiter::commitTwoPointShape(Plan::Shape& drawing, const double3& point,
                                       std::int32_t mode, bool clicked) {
    if (!clicked) return false;
    if (drawing.vertexCount() != 2) {
        appendVertex(drawing, point);
        return true;
    }
    const bool lines = mLines;
    const std::vector<double3> outline =
            BuildTemplateShapeVertices(mode, drawing.vertex(0), drawing.vertex(1), point, lines);
    if (outline.empty()) {
        // The drawing stays: another third click can still span the shape.
        Logger::Instance().Log(LogLevel::Warning,
                               "PlanCommiter::commitTwoPointShape() -> the three points lie on "
                               "one line; nothing drawn");
        return false;
    }
    return commitOutline(drawing, outline, lines);
}

bool PlanCommiter::removeShapeVertex(Plan::Shape& shape, std::int32_t vertex) {
    // The total is only a first test. Two triangles have six vertices and pass it, but removing
    // one leaves a contour of two, which the segment loop below refuses.
    if (shape.vertexCount() < 4) return false;
    const ShapePosition address = ShapeData::locateVertex(shape.data, vertex, false);
    // The address holds the segment, the index inside it and the index in the whole shape; a
    // negative global index means that there is no such vertex.
    if (address.global < 0) return false;
    // Try the removal on a copy first: the shape stays untouched when it would break a segment.
    Impl::FeatureD trial = shape.data;
    ShapeCursor cursor{&trial, address.segment};
    if (!Plan::Shape::ResolveVertexIndex(cursor)) return false;
    if (Plan::Shape::RemoveVertex(cursor, address.local).global < 0) return false;
    for (const Impl::FeatureSegment& segment : trial.segments) {
        // Each segment must stay usable by itself: two points for a line strip, three for a
        // contour, and at least one for any kind.
        if (segment.count < 1) return false;
        if ((segment.kind & Impl::FeatureSegment::LineStrip) && segment.count < 2) return false;
        if ((segment.kind & Impl::FeatureSegment::Contour) && segment.count < 3) return false;
    }
    // The links list may be shorter than the vertices, so the command is told whether this vertex
    // had an entry at all; a null link alone would not tell the two cases apart.
    const bool hasLink = static_cast<std::size_t>(address.global) < shape.links.size();
    Plan::Object* link = hasLink ? shape.links[static_cast<std::size_t>(address.global)] : nullptr;
    // This command, run at once, makes the real removal. It receives the old position and link,
    // which are gone from the shape afterwards.
    QueueEdit<CommandPlanShapeVertexRemove>(true, &shape, link, shape.vertex(address.global),
                                            address, hasLink);
    return true;
}

// Splits an edge by placing the point right after its first vertex. Unlike the removal, the shape
// is changed here directly, and an unknown edge or a failed insertion returns before anything is
// recorded.
bool PlanCommiter::insertShapeVertex(Plan::Shape& shape, std::int32_t edge, const double3& point) {
    int from = -1;
    int to = -1;
    if (!shape.edgeIndices(edge, from, to)) return false;
    const ShapePosition address = ShapeData::insertVertexAfter(shape.data, from, point);
    if (address.global < 0) return false;
    shape.markChanged();
    // The vertex is already in place, so the command is pushed as Applied; running it would insert
    // the point a second time.
    CommandManager::Get().Push<CommandPlanShapeVertexAdd>(CommandAction::Applied, &shape, address);
    return true;
}

// --- shape stamping ------------------------------------------------------------------------------

namespace {

/// The size of one scaled copy of a template: across (the first two points' direction) and
/// along (towards the third point).
struct TemplateSize {
    double across = 0.0;
    double along = 0.0;
};

// Measures the template's bounding box in the plan and scales each side. Points spanning x from -1
// to 1 and z from 0 to 3 with scales 2 and 0.5 give 4 across and 1.5 along. No vertices give zero
// for both.
TemplateSize SizeOf(const Impl::FeatureD& pattern,
                    const Impl::FeatureFillOptions<double>& options) {
    if (pattern.vertices.empty()) return {};
    double3 low = pattern.vertices.front();
    double3 high = low;
    for (const double3& v : pattern.vertices) {
        low = min(low, v);
        high = max(high, v);
    }
    // The absolute value keeps the size positive when a scale is negative.
    return {std::abs((high.x - low.x) * options.scale[0]),
            std::abs((high.z - low.z) * options.scale[1])};
}

} // namespace

// Two clicks are stored as vertices, and the third spans the area that is filled with copies of
// the template. All copies are computed and tested before the batch opens, so a refusal leaves no
// partial stamp. A missing template or an unsuitable layer keeps the two points for another try,
// while an area that cannot be filled properly is abandoned.
bool PlanCommiter::drawTemplate(Plan::Shape& drawing, const double3& point,
                                const Impl::FeatureD* pattern, const std::string& name, bool unite,
                                Impl::FeatureFillOptions<double>& options, bool clicked,
                                std::string* refusal) {
    if (!clicked) return false;
    // Anything but two stored points means that the area is not spanned yet, so no template is
    // needed so far.
    if (drawing.vertexCount() != 2) {
        appendVertex(drawing, point);
        return true;
    }
    Logger& log = Logger::Instance();
    const auto refuse = [&](const std::string& reason) {
        if (refusal != nullptr) *refusal = reason;
        return false;
    };
    if (pattern == nullptr) {
        log.Log(LogLevel::Warning,
                "PlanCommiter::drawTemplate() -> no template is chosen; nothing stamped");
        return refuse("No template is chosen.");
    }
    std::vector<Impl::FeatureD> copies;
    // The options belong to the caller and outlive this call, but copies does not. The pointer is
    // therefore taken back right after the fill, before any return can leave it dangling.
    options.results = &copies;
    Impl::fillFeatureTemplate(*pattern, drawing.vertex(0), drawing.vertex(1), point, &options);
    options.results = nullptr;
    // Raised options are refused even if copies came back.
    if (copies.empty() || options.raised) {
        // The preview shows one copy however small the area: say why it is not stamped. The
        // area is done with, as after a stamp: the next click begins another.
        const TemplateSize size = SizeOf(*pattern, options);
        log.Log(LogLevel::Warning,
                "PlanCommiter::drawTemplate() -> the area holds no whole copy of {} ({:.2f} x "
                "{:.2f}); nothing stamped : {}",
                name, size.across, size.along, "draw a larger area or a smaller scaling");
        abandonDrawing(&drawing);
        return refuse(fmt::format("The area holds no whole copy of {} ({:.2f} x {:.2f}): draw "
                                  "a larger area or a smaller scaling.",
                                  name, size.across, size.along));
    }
    // Lines may cross each other (an elevator's cross, a walkway's arrow); an area that
    // crosses itself would make a broken document shape.
    for (const Impl::FeatureD& copy : copies) {
        if ((copy.flags & Impl::FeatureD::KindPolygons) != 0 && !copy.isValid()) {
            log.Log(LogLevel::Warning,
                    "PlanCommiter::drawTemplate() -> the template gives self-crossing areas "
                    "here; nothing stamped : {}",
                    name);
            abandonDrawing(&drawing);
            return refuse(fmt::format("{} gives self-crossing areas in this area: draw it "
                                      "another way.",
                                      name));
        }
    }
    if (mLayer == nullptr || !Layer::AcceptsItemKind(mLayer, kItemTypeGeometry)) {
        log.Log(LogLevel::Warning,
                "PlanCommiter::drawTemplate() -> the current layer takes no shapes; nothing "
                "stamped : {}",
                name);
        return refuse("The current layer takes no shapes: choose a shape layer.");
    }
    const std::string itemName = "$." + name;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Shape - Confirm"), kIconShape);
    std::vector<Item*> stamped;
    for (const Impl::FeatureD& copy : copies) {
        auto* item = static_cast<GeometryItem*>(
                CreateItemInLayer(mLayer, typeid(GeometryItem), kItemTypeGeometry, itemName, true));
        if (item == nullptr) continue;
        GeometryItem::GetShapeData(*item) = copy;
        item->pending = ~std::uint32_t{0};
        // The copies are marked immutable one by one; a union makes a new item, which gets the
        // same mark in onCreated below.
        item->state |= Statable::kImmutable;
        item->refresh();
        stamped.push_back(item);
    }
    // The copies own their data by now, so the drawing can be cleared before the union runs.
    clearShapeAndSetMode(&drawing, DocumentContext::Instance().CurrentMode());
    // A single copy has nothing to be united with. The union runs before the batch closes, so
    // stamping and uniting are undone together.
    if (unite && stamped.size() > 1) {
        ShapeOperationTarget target;
        target.layer = mLayer;
        target.itemName = itemName;
        target.onCreated = [](GeometryItem* united) { united->state |= Statable::kImmutable; };
        UniteShapes(target, "Shape - Union", kIconUnion, stamped, false);
    }
    manager.EndBatch();
    return true;
}

// --- graph drawing -------------------------------------------------------------------------------

GraphNodeItem* PlanCommiter::graphNodeAt(const double3& position) {
    // The result may be null, and commitGraph then leaves that vertex out of the graph.
    return CreateGraphNodeInLayer(position, mLayer);
}

namespace {

// The helpers built on this accept a null object, an object without an item and an item of another
// type, and give null for each, so callers need just one test.
Item* ItemOf(Plan::Object* object) { return object != nullptr ? object->item : nullptr; }

GeometryItem* GeometryOf(Plan::Object* object) {
    Item* item = ItemOf(object);
    return item != nullptr ? item->asGeometryItem() : nullptr;
}

GraphNodeItem* NodeItemOf(Plan::Object* object) {
    Item* item = ItemOf(object);
    return item != nullptr ? item->asGraphNodeItem() : nullptr;
}

GraphEdgeItem* EdgeItemOf(Plan::Object* object) {
    Item* item = ItemOf(object);
    return item != nullptr ? item->asGraphEdgeItem() : nullptr;
}

} // namespace

// A plain click adds a vertex, a Ctrl-click adds one and finishes, and a confirmation without a
// click finishes what is there. Finishing runs in three passes: a node for each vertex, then the
// splitting of existing edges that were hit, then the edges between consecutive vertices. A single
// vertex gives a node without edges.
bool PlanCommiter::commitGraph(Plan::Shape& drawing, const double3& point, Plan::Object* snap,
                               bool clicked, bool ctrl, bool confirm) {
    const bool confirming = clicked ? ctrl : confirm;
    if (!clicked && (!confirming || drawing.vertexCount() == 0)) return false;
    if (confirming && (mLayer == nullptr || !Layer::AcceptsItemKind(mLayer, kItemTypeGraphNode))) {
        // Nowhere to put the graph: a click still extends the drawing.
        if (!clicked) return false;
        appendVertex(drawing, point);
        // Fills or cuts the list to one entry per earlier vertex, so that the snap pushed next
        // lands at the new vertex's index. With three vertices and one link, it grows to two and
        // then to three.
        drawing.links.resize(static_cast<std::size_t>(drawing.vertexCount()) - 1, nullptr);
        drawing.links.push_back(snap);
        return true;
    }
    CommandManager& manager = CommandManager::Get();
    // The batch opens only when finishing; a plain click returns below without one, so Begin and
    // End stay paired.
    if (confirming) manager.BeginBatch(Localize("Graph - Confirm"), kIconRoute);
    if (clicked) {
        appendVertex(drawing, point);
        drawing.links.resize(static_cast<std::size_t>(drawing.vertexCount()) - 1, nullptr);
        drawing.links.push_back(snap);
        if (!confirming) return true;
    }

    const int count = drawing.vertexCount();
    // After a bare confirmation the list may still be shorter than the vertices; the loops below
    // index it up to count.
    drawing.links.resize(static_cast<std::size_t>(count), nullptr);
    std::vector<GraphNodeItem*> nodes(static_cast<std::size_t>(count), nullptr);
    // Nodes dropped on an existing edge, by edge, with their squared distance from its start.
    std::vector<std::pair<GraphEdgeItem*, std::vector<std::pair<double, GraphNodeItem*>>>> splits;
    for (int i = 0; i < count; ++i) {
        const double3 position = drawing.vertex(i);
        Plan::Object* target = drawing.links[static_cast<std::size_t>(i)];
        const std::uint32_t kind = target != nullptr ? target->kind() : 0u;
        GraphNodeItem*& node = nodes[static_cast<std::size_t>(i)];
        if (kind == Plan::Object::KindGraphNode && NodeItemOf(target) != nullptr) {
            // A vertex snapped to an existing node reuses it, which ties the new graph to the old
            // one.
            node = NodeItemOf(target);
            continue;
        }
        node = graphNodeAt(position);
        if (node == nullptr) continue;
        if (kind == Plan::Object::KindShape && GeometryOf(target) != nullptr) {
            QueueEdit<CommandGraphNodeLinkGeometry>(true, node, nullptr, GeometryOf(target));
        } else if (kind == Plan::Object::KindGraphEdge && EdgeItemOf(target) != nullptr) {
            // The edge is only noted here. Several vertices may lie on it, so it has to exist
            // until all of them have been collected.
            GraphEdgeItem* edge = EdgeItemOf(target);
            // An edge without a start node measures from the vertex itself, which gives distance
            // 0.
            const double3 start = edge->from != nullptr ? edge->from->worldPosition() : position;
            auto it = std::find_if(splits.begin(), splits.end(),
                                   [edge](const auto& entry) { return entry.first == edge; });
            if (it == splits.end()) it = splits.insert(splits.end(), {edge, {}});
            const double3 d = position - start;
            it->second.emplace_back(dot(d, d), node);
        }
    }
    // Replaces each hit edge by a chain through its dropped nodes, ordered from its start. Nodes
    // at distances 3 and 1 have the keys 9 and 1, so an edge P to Q becomes P to the nearer node,
    // on to the farther one and then to Q. Equal distances keep the drawing order.
    for (auto& [edge, dropped] : splits) {
        std::stable_sort(dropped.begin(), dropped.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        GraphNodeItem* previous = edge->from;
        for (const auto& entry : dropped) {
            CreateGraphEdgeInLayer({previous, entry.second}, mLayer);
            previous = entry.second;
        }
        CreateGraphEdgeInLayer({previous, edge->to}, mLayer);
        // The old edge goes last, because its ends and its parent are read until here.
        RemoveItem(edge->GetParent(), edge, true);
    }
    for (int i = 0; i + 1 < count; ++i) {
        Plan::Object* a = drawing.links[static_cast<std::size_t>(i)];
        Plan::Object* b = drawing.links[static_cast<std::size_t>(i) + 1];
        // Two vertices in a row on the same object get no edge of their own; on a split edge the
        // chain already connects them. The pointers are only compared, since the edge behind them
        // may have been removed above.
        if (a != nullptr && a == b) continue;
        GraphNodeItem* from = nodes[static_cast<std::size_t>(i)];
        GraphNodeItem* to = nodes[static_cast<std::size_t>(i) + 1];
        // A vertex may have no node, or two neighbours may share one; neither gives a valid edge.
        if (from != nullptr && to != nullptr && from != to)
            CreateGraphEdgeInLayer({from, to}, mLayer);
    }
    drawing.links.clear();
    clearShapeAndSetMode(&drawing, DocumentContext::Instance().CurrentMode());
    manager.EndBatch();
    return true;
}

// --- drags in navigation -----------------------------------------------------------------------

namespace {

// Builds a bit mask of the kinds present, which SingleKind can test without walking the objects.
std::uint32_t KindsOf(const Plan::ObjectSet& objects) {
    std::uint32_t kinds = 0;
    if (!objects.shapes.empty()) kinds |= Plan::Object::KindShape;
    if (!objects.labels.empty()) kinds |= Plan::Object::KindLabel;
    if (!objects.nodes.empty()) kinds |= Plan::Object::KindGraphNode;
    if (!objects.edges.empty()) kinds |= Plan::Object::KindGraphEdge;
    return kinds;
}

// Clearing the lowest set bit leaves zero only if it was the sole one: 4 & 3 is 0, while 6 & 5 is
// 4. An empty set is not a single kind either.
bool SingleKind(std::uint32_t kinds) { return kinds != 0 && (kinds & (kinds - 1)) == 0; }

/// Translates a plan object that was already moved live (the command only records it).
void PushTranslate(Plan::Object* object, const double3& offset) {
    CommandManager::Get().Push<CommandPlanObjectTranslate>(CommandAction::Applied, object, offset);
}

} // namespace

// Removes edges with a missing end, edges from a node to itself and repeats of the same direction.
// If 7 and 9 both run A to B and 12 runs B to A, only 9 goes, because the pairs are compared in
// order.
void RemoveRedundantGraphEdges(GraphNodeItem* node) {
    if (node == nullptr) return;
    // Works on a copy, as RemoveItem may change the node's own edge list during the loop. Sorting
    // by id makes the edge with the lowest id the one that survives.
    std::vector<GraphEdgeItem*> edges(node->edges.begin(), node->edges.end());
    std::sort(edges.begin(), edges.end(), [](const GraphEdgeItem* a, const GraphEdgeItem* b) {
        return a->GetId() < b->GetId();
    });
    std::vector<std::pair<GraphNodeItem*, GraphNodeItem*>> pairs;
    for (GraphEdgeItem* edge : edges) {
        GraphNodeItem* a = edge->from;
        GraphNodeItem* b = edge->to;
        const bool degenerate = a == nullptr || b == nullptr || a == b;
        const bool repeated =
                std::find(pairs.begin(), pairs.end(), std::make_pair(a, b)) != pairs.end();
        if (degenerate || repeated) {
            RemoveItem(edge->GetParent(), edge, true);
        } else {
            pairs.emplace_back(a, b);
        }
    }
}

// Sends a mixed group down a simple path and leaves everything else to CommitGraphEdit. The result
// is the node the drag ended with, or null for a group.
GraphNodeItem* PlanCommiter::commitGraphNodeDrag(Plan::GraphNode& node,
                                                 const Plan::ObjectSet& objects,
                                                 const double3& offset, Plan::Object* target,
                                                 Plan::Object* shapeUnder, bool ctrl,
                                                 Selection* selection) {
    if (!SingleKind(KindsOf(objects)) && objects.size() > 1) {
        // The length is squared, so the threshold is a squared distance too; shorter drags record
        // nothing.
        if (dot(offset, offset) < kPlanDragThreshold) return nullptr;
        CommandManager::Get().Push<CommandPlanObjectTranslateMultiple>(
                CommandAction::Applied, objects.all.data(), objects.all.size(), offset);
        return nullptr;
    }
    GraphNodeItem* result = CommitGraphEdit(node, objects, offset, target, shapeUnder, ctrl);
    // Only a Ctrl-drag moves the selection on to the resulting node, and only if that node is
    // still alive and visible after the edit.
    if (ctrl && selection != nullptr && result != nullptr && ReferenceInfo::IsAlive(result) &&
        result->isVisible()) {
        selection->Reset();
        Identifiable* object = result;
        selection->AddMany(&object, 1);
    }
    return result;
}

// Chooses the edit by what lies under the drop and by Ctrl: on a node it merges or links, on an
// edge it splits, elsewhere it moves the node or draws a link to a new one. Each branch opens and
// closes its own batch. New items go into the dragged node's layer, not into mLayer.
GraphNodeItem* PlanCommiter::CommitGraphEdit(Plan::GraphNode& node, const Plan::ObjectSet& objects,
                                             const double3& offset, Plan::Object* target,
                                             Plan::Object* shapeUnder, bool ctrl) {
    GraphNodeItem* dragged = NodeItemOf(&node);
    if (dragged == nullptr) return nullptr;
    Layer* layer = dragged->GetParent();
    CommandManager& manager = CommandManager::Get();
    // A node dropped on itself counts as dropped on nothing, so it can never be merged with
    // itself.
    const std::uint32_t kind = target != nullptr && target != &node ? target->kind() : 0u;
    if (kind == Plan::Object::KindGraphNode && NodeItemOf(target) != nullptr) {
        GraphNodeItem* other = NodeItemOf(target);
        if (ctrl) {
            // A Ctrl-drag leaves the dragged node in place: only the link is new.
            manager.BeginBatch();
            CreateGraphEdgeInLayer({dragged, other}, layer);
            RemoveRedundantGraphEdges(other);
            manager.EndBatch();
            return other;
        }
        manager.BeginBatch(Localize("Graph - Merge Node"), kIconGraphNodeMerge);
        // Recording the move first puts it before the merge in the batch.
        PushTranslate(&node, offset);
        QueueEdit<CommandGraphNodeMerge>(true, dragged, other);
        // Both nodes may have been joined to the same neighbour, which after the merge leaves
        // doubled edges, and an edge between the two becomes a loop.
        RemoveRedundantGraphEdges(dragged);
        manager.EndBatch();
        return dragged;
    }
    if (kind == Plan::Object::KindGraphEdge && EdgeItemOf(target) != nullptr) {
        GraphEdgeItem* edge = EdgeItemOf(target);
        if (!ctrl) {
            manager.BeginBatch(Localize("Graph - Split Graph Edge"), kIconGraphEdgeSplit);
            PushTranslate(&node, offset);
            // For an edge P to Q and the dragged node D, this gives P to D and D to Q. Both are
            // created before the old edge is removed, because its ends are read here.
            CreateGraphEdgeInLayer({edge->from, dragged}, layer);
            CreateGraphEdgeInLayer({dragged, edge->to}, layer);
            RemoveItem(edge->GetParent(), edge, true);
            RemoveRedundantGraphEdges(dragged);
            manager.EndBatch();
            return dragged;
        }
        manager.BeginBatch(Localize("Graph - Create New Link"), kIconGraphEdge);
        // With Ctrl no move is recorded, so the drop point is the node's own point plus the
        // offset.
        GraphNodeItem* created = CreateGraphNodeInLayer(node.point + offset, layer);
        if (created != nullptr) {
            // The new node N takes three edges: D to N for the link, and P to N and N to Q in
            // place of the old edge.
            CreateGraphEdgeInLayer({dragged, created}, layer);
            CreateGraphEdgeInLayer({edge->from, created}, layer);
            CreateGraphEdgeInLayer({created, edge->to}, layer);
            RemoveItem(edge->GetParent(), edge, true);
            RemoveRedundantGraphEdges(created);
        }
        manager.EndBatch();
        return created;
    }
    if (ctrl) {
        manager.BeginBatch(Localize("Graph - Create New Link"), kIconGraphEdgeSplit);
        GraphNodeItem* created = CreateGraphNodeInLayer(node.point + offset, layer);
        if (created != nullptr) {
            CreateGraphEdgeInLayer({dragged, created}, layer);
            QueueEdit<CommandGraphNodeLinkGeometry>(true, created, nullptr, GeometryOf(shapeUnder));
        }
        manager.EndBatch();
        return created;
    }
    // The threshold matters only for a plain move; drops on a node or an edge were handled above.
    // The node is returned all the same, without a history entry.
    if (dot(offset, offset) < kPlanDragThreshold) return dragged;
    manager.BeginBatch(Localize("Graph - Move Node"), kIconGraphNode);
    std::vector<Plan::GraphNode*> moved(objects.nodes.begin(), objects.nodes.end());
    // The dragged node need not be part of the set, so it is added when missing, and not twice.
    if (std::find(moved.begin(), moved.end(), &node) == moved.end()) moved.push_back(&node);
    for (Plan::GraphNode* each : moved) {
        PushTranslate(each, offset);
        GraphNodeItem* item = NodeItemOf(each);
        GeometryItem* under = GeometryOf(shapeUnder);
        // A link command is issued only when the link really changes; otherwise the move stays a
        // mere translation.
        if (item != nullptr && (item->geometry != nullptr || under != nullptr) &&
            item->geometry != under) {
            QueueEdit<CommandGraphNodeLinkGeometry>(true, item, item->geometry, under);
        }
    }
    manager.EndBatch();
    return dragged;
}

// Moves edges by moving their end nodes. The nodes are collected without repeats first, then each
// translation is recorded and any link to a shape is taken off.
Item* PlanCommiter::CommitGraphEdgeMove(Plan::GraphEdge& edge, const Plan::ObjectSet& objects,
                                        const double3& offset) {
    std::vector<Plan::GraphNode*> ends;
    const auto collect = [&ends](Plan::GraphEdge* each) {
        for (Plan::GraphNode* end : {each->from, each->to}) {
            // Edges A to B and B to C share B; listed twice, it would have its offset recorded
            // twice, and an undo would take it too far back.
            if (end != nullptr && std::find(ends.begin(), ends.end(), end) == ends.end()) {
                ends.push_back(end);
            }
        }
    };
    for (Plan::GraphEdge* each : objects.edges) collect(each);
    // Without selected edges, the grabbed edge alone supplies the nodes.
    if (objects.edges.empty()) collect(&edge);
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Graph - Move Edge"), kIconGraphNode);
    for (Plan::GraphNode* end : ends) {
        PushTranslate(end, offset);
        GraphNodeItem* item = NodeItemOf(end);
        if (item != nullptr && item->geometry != nullptr) {
            QueueEdit<CommandGraphNodeLinkGeometry>(true, item, item->geometry, nullptr);
        }
    }
    manager.EndBatch();
    return edge.item;
}

// Copies dragged objects of one kind and shifts the copies by the offset; the originals are not
// touched here. Mixed kinds, short drags and objects without a project give false before a batch
// opens.
bool PlanCommiter::cloneDraggedObjects(const Plan::ObjectSet& objects, const double3& offset,
                                       Selection* selection) {
    if (!SingleKind(KindsOf(objects)) || dot(offset, offset) < kPlanDragThreshold) return false;
    Project* project = nullptr;
    for (Plan::Object* object : objects.all) {
        // The project is that of the last object that has an item.
        if (object->item != nullptr) project = object->item->GetOwner();
    }
    if (project == nullptr) return false;
    std::vector<Identifiable*>& clones = project->ObjectResults().Next();
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Object(s) - Clone"), kIconShape);
    for (Plan::Object* object : objects.all) {
        Item* item = object->item;
        if (item == nullptr) continue;
        Identifiable* copy = CloneIdentifiable(item, item->GetParent(), std::string());
        Item* clone = copy != nullptr ? copy->asItem() : nullptr;
        if (clone == nullptr) continue;
        // The shift is applied directly to the copy, inside the batch that creates it.
        clone->translate(offset);
        clone->refresh();
        clones.push_back(copy);
    }
    manager.EndBatch();
    if (selection != nullptr) selection->Assign(clones.data(), clones.size());
    return !clones.empty();
}

// Gathers the hit items first and changes the selection once at the end. Plan objects test
// themselves against the rectangle, and items without one are tested by their scene node. Only
// unlocked items of the current layer qualify.
void PlanCommiter::selectInRectangle(const Plan::ObjectSet& objects, const double3& corner0,
                                     const double3& corner1,
                                     const filament::math::mat4& worldToScreen, bool add,
                                     bool remove, Selection* selection) {
    if (selection == nullptr) return;
    // The rectangle the pointer spanned, whichever way it was dragged: the objects' tests take
    // its smaller corner first.
    const double3 low(std::min(corner0.x, corner1.x), std::min(corner0.y, corner1.y), 0.0);
    // A drag from (300, 50) to (100, 200) gives low (100, 50) and high (300, 200).
    const double3 high(std::max(corner0.x, corner1.x), std::max(corner0.y, corner1.y), 0.0);
    std::vector<Identifiable*> found;
    // Without add or remove, the rectangle replaces the old selection, even if it hits nothing.
    if (!add && !remove) selection->Reset();
    for (Plan::Object* object : objects.all) {
        Item* item = object->item;
        if (item == nullptr || item->GetParent() != selection->currentLayer) continue;
        const ItemNodable* nodable = item->asItemNodable();
        if (nodable != nullptr && nodable->isLocked()) continue;
        if (!object->intersectsRect(low, high, worldToScreen)) continue;
        found.push_back(item);
    }
    // Items of the layer shown by a scene node alone (no plan object) answer by their screen
    // rectangle.
    if (Layer* layer = selection->currentLayer) {
        for (Item* item : layer->items) {
            ItemNodable* nodable = item != nullptr ? item->asItemNodable() : nullptr;
            // Items with a plan object were tested in the loop above; skipping them here avoids a
            // second entry.
            if (nodable == nullptr || item->planObject() != nullptr || nodable->isLocked() ||
                !item->isVisible() || !nodable->isInRect(low.xy, high.xy, worldToScreen)) {
                continue;
            }
            found.push_back(item);
        }
    }
    // If both add and remove are set, remove wins.
    if (remove) {
        selection->Remove(found.data(), found.size());
    } else {
        selection->AddMany(found.data(), found.size());
    }
}

// Ends a drawing and sets the mode in one batch, so that an undo brings back both. Callers that
// have just committed pass the current mode, which leaves the mode as it is.
void PlanCommiter::clearShapeAndSetMode(Plan::Shape* shape, std::int32_t mode) {
    DocumentContext& context = DocumentContext::Instance();
    // With no drawing to clear, the mode is set directly and no history entry arises.
    if (shape == nullptr || shape->data.vertices.empty()) {
        context.SetCurrentMode(mode);
        return;
    }
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    QueueEdit<CommandPlanShapeConfirmOrCancel<1>>(true, shape);
    // The current mode is read here as the old value, before the command sets the new one.
    QueueEdit<CommandModeChange>(true, context.CurrentMode(), mode);
    manager.EndBatch();
}

// Drops the points without any command, in contrast to clearShapeAndSetMode, so an undo does not
// bring them back.
void PlanCommiter::abandonDrawing(Plan::Shape* shape) {
    if (shape == nullptr) return;
    shape->clear();
}

} // namespace Tarn::Studio::IntegrationUI
