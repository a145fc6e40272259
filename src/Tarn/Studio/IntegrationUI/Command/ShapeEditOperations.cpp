/*
 * Turns selected geometry items into new geometry, or queues moves for them, grouping the edits of
 * one call into a single CommandManager batch. The shape-making operations read the items' shape
 * records through borrowed pointers or copies and compute results with GeometryOperation or
 * ShapeData. Apart from the cascade, they hand the results to CommitShapeOperation, which creates
 * new items first and removes the sources last. That order matters, because the borrowed records
 * belong to the sources and must outlive the calculation. The translating operations change no
 * shape record: they measure plan boxes and queue offsets.
 */
#include "Tarn/Studio/IntegrationUI/Command/ShapeEditOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <math/vec3.h>
#include <tsl/ordered_set.h>

#include "Tarn/Core/AddressHash.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Format/GeometryOperation.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemMove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using Feature = Impl::FeatureD;
using filament::math::double3;

GeometryItem* AsGeometry(Identifiable* object) {
    return object != nullptr ? object->asGeometryItem() : nullptr;
}

// A new geometry item in the target layer holding the shape, with all change flags, its update
// run and the target's callback called; null when the layer refuses geometry items.
GeometryItem* CreateShapeItem(const ShapeOperationTarget& target, const Feature& shape) {
    // Callers open the batch before they get here, so the new item and whatever the callback does
    // fall inside the same batch as the removal of the sources.
    Item* item = CreateItemInLayer(target.layer, typeid(GeometryItem), kItemTypeGeometry,
                                   target.itemName, true);
    GeometryItem* geometry = item != nullptr ? item->asGeometryItem() : nullptr;
    if (geometry == nullptr) return nullptr;
    // The record is copied into the item, so the caller may reuse or destroy its own shape
    // afterwards; the cascade reuses one for all parts.
    GeometryItem::GetShapeData(*geometry) = shape;
    geometry->pending = ~std::uint32_t{0};
    geometry->update();
    if (target.onCreated) target.onCreated(geometry);
    return geometry;
}

// Shared body of both CommitShapeOperation overloads, a template because callers hold either
// Identifiable or Item pointers. Null sources and objects that are not items are passed over.
template <class Source> void Commit(const ShapeOperationTarget& target,
                                    const std::vector<Feature>& results, const char* batchKey,
                                    const char* icon, std::span<Source* const> sources) {
    // The set drops repeated sources yet keeps insertion order, so an item listed twice is removed
    // once and removals follow the source order.
    tsl::ordered_set<Item*, AddressHash> items;
    for (Source* source : sources) {
        Item* item = source != nullptr ? source->asItem() : nullptr;
        if (item != nullptr) items.insert(item);
    }
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize(batchKey != nullptr ? batchKey : ""), icon);
    // A layer that takes no geometry would lose the sources without replacing them.
    if (Layer::AcceptsItemKind(target.layer, kItemTypeGeometry)) {
        for (const Feature& result : results) {
            // A result passes when it has the lines bit, the polygons bit or both; a pure point
            // result creates no item.
            if ((result.flags & (Feature::KindLines | Feature::KindPolygons)) == 0) continue;
            CreateShapeItem(target, result);
        }
        // Removal comes after creation and inside the same check, so a layer that refuses geometry
        // keeps its sources. The batch is still closed below in that case.
        for (Item* item : items) RemoveItem(target.layer, item, true);
    }
    manager.EndBatch();
}

// The number of parts a shape cascades into; `byRing` tells whether the parts are outer rings
// with their holes rather than segments.
int32_t PartCount(const Feature& shape, bool& byRing) {
    // The kinds are tested in a fixed order: points, then lines, then polygons. A point set of
    // more than two vertices returns its segment count at once, even when that is 0 or 1, while a
    // lines shape with a single segment falls through to the polygon test. The caller must
    // therefore compare the count with 1, and byRing has a meaning only when there are parts to
    // extract.
    byRing = false;
    if ((shape.flags & Feature::KindPoints) != 0 && shape.vertices.size() > 2) {
        return static_cast<int32_t>(shape.segments.size());
    }
    if ((shape.flags & Feature::KindLines) != 0 && shape.segments.size() >= 2) {
        return static_cast<int32_t>(shape.segments.size());
    }
    byRing = true;
    if ((shape.flags & Feature::KindPolygons) != 0 && ShapeData::isMultiPart(shape)) {
        return ShapeData::outerContourCount(shape);
    }
    return 0;
}

// The corners of a shape that is one outer ring of four vertices forming a parallelogram.
bool ParallelogramOf(const Feature& shape, double3 corners[4]) {
    // The offset is tested for being negative before it is cast to size_t, since a negative value
    // would become a huge one. Exactly four vertices are required, so a ring that repeats its
    // first corner as a fifth vertex is turned down.
    if ((shape.flags & Feature::KindPolygons) == 0 || ShapeData::outerContourCount(shape) != 1 ||
        shape.segments.empty() || shape.segments[0].count != 4 || shape.segments[0].offset < 0 ||
        static_cast<size_t>(shape.segments[0].offset) + 4 > shape.vertices.size()) {
        return false;
    }
    for (int i = 0; i < 4; ++i) corners[i] = shape.vertices[shape.segments[0].offset + i];
    // Opposite sides are parallel when their cross product vanishes. The test uses the squared
    // length, so 1e-4 lets a cross product of length below 0.01 pass. For corners (0,0), (4,0),
    // (3,1), (1,1) in a plane, the first pair gives 0, but the second pair (-1,1) and (-1,-1)
    // gives length 2, squared 4, and the trapezoid is rejected.
    const double3 a = cross(corners[1] - corners[0], corners[3] - corners[2]);
    const double3 b = cross(corners[2] - corners[1], corners[0] - corners[3]);
    return dot(a, a) < 1e-4 && dot(b, b) < 1e-4;
}

// Lines across the parallelogram at every inner grid step, one step longer at both ends.
Feature DivisionCutter(const double3 p[4], int32_t n, int32_t m) {
    Feature cutter;
    cutter.flags = Feature::KindLines;
    // One grid step along each side; n and m must be at least 1, which DivideShape ensures. With
    // P0 (0,0), P1 (4,0), P3 (0,2), n = 2 and m = 1, s is (2,0) and t is (0,2), so the single line
    // runs from (2,-2) to (2,4). The extra step at each end makes the line cross the border
    // instead of just touching it, where rounding could leave a gap.
    const double3 s = (p[1] - p[0]) / double(n);
    const double3 t = (p[3] - p[0]) / double(m);
    for (int32_t j = 1; j < n; ++j) {
        const double3 line[2] = {p[0] + double(j) * s - t, p[3] + double(j) * s + t};
        ShapeData::appendSegment(cutter, Impl::FeatureSegment::LineStrip, line, 2);
    }
    // The second family runs parallel to P0-P1. Together the loops give n - 1 plus m - 1 lines,
    // none at all for a 1 x 1 division.
    for (int32_t j = 1; j < m; ++j) {
        const double3 line[2] = {p[0] + double(j) * t - s, p[1] + double(j) * t + s};
        ShapeData::appendSegment(cutter, Impl::FeatureSegment::LineStrip, line, 2);
    }
    return cutter;
}

} // namespace

// The pointers refer to the records inside the items and are not copies, so they must be used
// before those items are removed. Existing entries of the vector are kept, and the target plays no
// part.
void CollectShapeData(const ShapeOperationTarget&, std::vector<const Feature*>& shapes,
                      std::span<Identifiable* const> selection) {
    shapes.reserve(shapes.size() + selection.size());
    for (Identifiable* object : selection) {
        if (GeometryItem* geometry = AsGeometry(object)) {
            shapes.push_back(&GeometryItem::GetShapeData(*geometry));
        }
    }
}

void CommitShapeOperation(const ShapeOperationTarget& target, const std::vector<Feature>& results,
                          const char* batchKey, const char* icon,
                          std::span<Identifiable* const> sources) {
    Commit(target, results, batchKey, icon, sources);
}

void CommitShapeOperation(const ShapeOperationTarget& target, const std::vector<Feature>& results,
                          const char* batchKey, const char* icon, std::span<Item* const> sources) {
    Commit(target, results, batchKey, icon, sources);
}

bool CascadeShapes(const ShapeOperationTarget& target, std::span<Identifiable* const> selection) {
    // Items are picked before the batch opens, so a selection with nothing to split returns false
    // without starting one.
    std::vector<GeometryItem*> taken;
    for (Identifiable* object : selection) {
        GeometryItem* geometry = AsGeometry(object);
        bool byRing = false;
        if (geometry != nullptr && PartCount(GeometryItem::GetShapeData(*geometry), byRing) > 1) {
            taken.push_back(geometry);
        }
    }
    if (taken.empty()) return false;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Shape - Cascade"), kIconCascade);
    for (GeometryItem* geometry : taken) {
        // Taken by value, so creating items and running the callback cannot alter the shape while
        // its parts are being extracted.
        const Feature source = GeometryItem::GetShapeData(*geometry);
        bool byRing = false;
        const int32_t parts = PartCount(source, byRing);
        Feature part;
        for (int32_t i = 0; i < parts; ++i) {
            // The index counts outer rings or segments, depending on byRing. Parts go straight to
            // CreateShapeItem and not through the commit function, whose kind filter would drop
            // the parts of a point set.
            const bool extracted = byRing ? ShapeData::extractPolygon(source, i, part)
                                          : ShapeData::extractSegment(source, i, part);
            if (extracted) CreateShapeItem(target, part);
        }
        RemoveItem(target.layer, geometry, true);
    }
    manager.EndBatch();
    return true;
}

void DivideShape(const ShapeOperationTarget& target, std::span<Identifiable* const> selection,
                 std::int32_t n, std::int32_t m) {
    // Clamping here protects DivisionCutter from dividing by zero or by a negative count.
    n = std::max(n, 1);
    m = std::max(m, 1);
    std::vector<Feature> results;
    std::vector<Item*> sources;
    for (Identifiable* object : selection) {
        GeometryItem* geometry = AsGeometry(object);
        if (geometry == nullptr) continue;
        const Feature& shape = GeometryItem::GetShapeData(*geometry);
        double3 corners[4];
        if (!ParallelogramOf(shape, corners)) continue;
        // Reserved once, when the first parallelogram turns up: three selected objects cut 2 x 4
        // give room for 24 pieces. It is only an estimate, and the vector may still grow.
        if (results.capacity() == 0) results.reserve(selection.size() * size_t(n) * size_t(m));
        const Feature cutter = DivisionCutter(corners, n, m);
        GeometryOperation::DivideRequest request;
        // The request holds addresses of the local cutter and of the item's own record. Both stay
        // valid during the call, because sources are removed only by the commit after the loop.
        request.cutter = &cutter;
        request.separate = true;
        request.inputs = {&shape};
        const bool divided = GeometryOperation::divide(request);
        if (!divided || request.outputs.empty()) continue; // the shape stays as it was
        for (Feature& piece : request.outputs) results.push_back(std::move(piece));
        // Only an item that really gave pieces becomes a source, so skipped and failed items are
        // not removed by the commit.
        sources.push_back(geometry);
    }
    CommitShapeOperation(target, results, "Shape - Division", kIconDivideIntoQuarters,
                         std::span<Item* const>(sources));
}

bool UniteShapes(const ShapeOperationTarget& target, const char* batchKey, const char* icon,
                 std::span<Item* const> items, bool split) {
    return OverlayShapes(target, ShapeOverlay::Union, batchKey, icon, items, split);
}

bool OverlayShapes(const ShapeOperationTarget& target, ShapeOverlay overlay, const char* batchKey,
                   const char* icon, std::span<Item* const> items, bool split) {
    GeometryOperation::OverlayRequest request;
    request.separate = split;
    // Inputs keep the order of the items, which decides the result of a difference: the first
    // shape is the one the others are cut from.
    for (Item* item : items) {
        if (GeometryItem* geometry = AsGeometry(item)) {
            request.inputs.push_back(&GeometryItem::GetShapeData(*geometry));
        }
    }
    // Starts as false, so an overlay value outside the four cases ends in the logged failure path.
    bool done = false;
    switch (overlay) {
    case ShapeOverlay::Union: done = GeometryOperation::unite(request); break;
    case ShapeOverlay::Intersection: done = GeometryOperation::intersection(request); break;
    case ShapeOverlay::Difference: done = GeometryOperation::difference(request); break;
    case ShapeOverlay::SymmetricDifference:
        done = GeometryOperation::symmetricDifference(request);
        break;
    }
    if (!done) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "ShapeEditOperations::OverlayShapes() -> the shapes stay as they were");
        return false;
    }
    // The calculation worked but left no shape. Returning before the commit keeps the sources and
    // opens no batch.
    if (request.outputs.empty()) return false;
    CommitShapeOperation(target, request.outputs, batchKey, icon, items);
    return true;
}

bool BufferShapes(const ShapeOperationTarget& target, std::span<Identifiable* const> selection,
                  const BufferParameters& parameters) {
    GeometryOperation::BufferRequest request;
    request.distance = parameters.distance;
    request.endCapStyle = parameters.endCapStyle;
    request.joinStyle = parameters.joinStyle;
    request.quadrantStyle = parameters.segmentQuality;
    request.singleSided = parameters.singleSided;
    request.plane = static_cast<std::uint8_t>(Impl::FeaturePlane::XZ);
    request.separate = parameters.separate;
    std::vector<const Feature*> shapes;
    CollectShapeData(target, shapes, selection);
    std::vector<Feature> outlines; // the closed outlines of areas, when asked for
    if (parameters.outline) {
        outlines.reserve(shapes.size()); // no reallocation: the inputs point into it
        for (const Feature* shape : shapes) {
            // The lines bit is tested first, so a shape carrying both bits is buffered as lines. A
            // shape with neither bit adds no input.
            if ((shape->flags & Feature::KindLines) != 0) {
                request.inputs.push_back(shape);
            } else if ((shape->flags & Feature::KindPolygons) != 0) {
                outlines.push_back(ShapeData::closedCopy(*shape));
                request.inputs.push_back(&outlines.back());
            }
        }
    } else {
        // Without outlines the borrowed pointers are passed on as they are, whatever kind of shape
        // they refer to, points included.
        request.inputs = std::move(shapes);
    }
    if (!GeometryOperation::buffer(request)) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "ShapeEditOperations::BufferShapes() -> the shapes stay as they were");
        return false;
    }
    if (request.outputs.empty()) return false;
    CommitShapeOperation(target, request.outputs, "Shape - Buffer", kIconBuffer, selection);
    return true;
}

void OriginateShapes(const char* batchKey, const char* icon,
                     std::span<Identifiable* const> selection) {
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize(batchKey != nullptr ? batchKey : ""), icon);
    for (Identifiable* object : selection) {
        GeometryItem* geometry = AsGeometry(object);
        Plan::Shape* shape = geometry != nullptr ? geometry->GetPlanShape() : nullptr;
        if (shape == nullptr) continue;
        // The box is read after the update, since the offset is worked out from it.
        shape->update();
        const double3& c = shape->box.center;
        const double3& e = shape->box.halfExtent;
        // The low x is c.x - e.x, so adding e.x - c.x brings it to 0; y works the same way, while
        // z uses the high side c.z + e.z. A box with centre (5,1,3) and half extent (2,1,1) gets
        // the offset (-3,0,-4) and ends up spanning 0 to 4 in x, 0 to 2 in y and -2 to 0 in z.
        const filament::math::float3 offset(e.x - c.x, e.y - c.y, -(c.z + e.z));
        QueueEdit<CommandItemTranslate>(false, geometry, offset);
    }
    manager.EndBatch();
}

void AlignShapes(const char* batchKey, const char* icon, std::span<Identifiable* const> selection,
                 int side, int axis) {
    // Other axes, y among them, are ignored without opening a batch.
    if (axis != 0 && axis != 2) return;
    struct Entry {
        GeometryItem* item;
        double center;
        double half;
    };
    std::vector<Entry> entries;
    // The limits start reversed, so the first usable box sets both. The common box must be
    // complete before an offset can be computed, hence the separate second loop over the stored
    // entries.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (Identifiable* object : selection) {
        GeometryItem* geometry = AsGeometry(object);
        Plan::Shape* shape = geometry != nullptr ? geometry->GetPlanShape() : nullptr;
        if (shape == nullptr) continue;
        shape->update();
        const double c = shape->box.center[axis];
        const double h = shape->box.halfExtent[axis];
        // An empty shape has an inverted, infinite box: it has no side to align.
        if (!std::isfinite(c) || !std::isfinite(h) || h < 0.0) continue;
        entries.push_back({geometry, c, h});
        low = std::min(low, c - h);
        high = std::max(high, c + h);
    }
    if (entries.empty()) return;
    const double C = (low + high) * 0.5;
    const double H = (high - low) * 0.5;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize(batchKey != nullptr ? batchKey : ""), icon);
    for (const Entry& entry : entries) {
        filament::math::float3 offset(0.0f);
        // Subtracts the item's own side or centre from that of the common box. Boxes 0 to 2 and 4
        // to 10 give C = 5 and H = 5. With side +1 the first moves by 10 - 2 = 8 and the second by
        // 0; with side 0 they move by 4 and -2; with side -1 by 0 and -4.
        offset[axis] = static_cast<float>((side * H + C) - (side * entry.half + entry.center));
        QueueEdit<CommandItemTranslate>(false, entry.item, offset);
    }
    manager.EndBatch();
}

void MoveItems(std::span<Identifiable* const> selection, Layer* target) {
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Item - Move"), kIconMove);
    for (Identifiable* object : selection) {
        Item* item = object != nullptr ? object->asItem() : nullptr;
        // Layers are items too but are not moved into another layer. A null target makes the loop
        // skip everything.
        if (item == nullptr || target == nullptr || item->asLayer() != nullptr ||
            !Layer::AcceptsItemKind(target, item->itemType)) {
            continue;
        }
        // The largest index stands for the end of the target. Each move is executed at once, so
        // the moved items follow one another there in selection order.
        QueueEdit<CommandItemMove>(true, item->GetOwner(), item, target,
                                   std::numeric_limits<std::uint64_t>::max());
    }
    manager.EndBatch();
}

} // namespace Tarn::Studio::IntegrationUI
