#include "Tarn/Studio/IntegrationUI/Command/PlanCommiter.h"

#include <typeindex>

#include "Tarn/Format/Feature.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandModeChange.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeConfirmOrCancel.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexAdd.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/Localize.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

void PlanCommiter::appendVertex(Plan::Shape& drawing, const double3& point) {
    const int count = drawing.vertexCount();
    // The command keeps the vertex that follows its address; the first vertex follows none.
    ShapePosition address = ShapeData::insertVertexAfter(drawing.data, count > 0 ? count - 1 : 0, point);
    if (count == 0 && address.segment >= 0) address = {-1, -1, address.segment};
    drawing.flags |= Plan::Object::Changed;
    CommandManager::Get().Push<CommandPlanShapeVertexAdd>(CommandAction::Applied, &drawing, address);
}

bool PlanCommiter::commitOutline(Plan::Shape& drawing, const std::vector<double3>& outline,
                                 bool lines) {
    // A missing layer, or one that refuses geometry, keeps the drawing for another layer.
    if (mLayer == nullptr || !Layer::AcceptsItemKind(mLayer, kItemTypeGeometry)) return false;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Shape - Confirm"), "\uE33D");
    auto* item = static_cast<GeometryItem*>(
        CreateItemInLayer(mLayer, typeid(GeometryItem), kItemTypeGeometry, std::string(), true));
    if (item == nullptr) {
        manager.EndBatch();
        return false;
    }
    Impl::FeatureD& data = GeometryItem::GetShapeData(*item);
    data.flags = lines ? Impl::FeatureD::KindLines : Impl::FeatureD::KindPolygons;
    data.vertices = outline;
    data.indices.clear();
    data.segments.clear();
    Impl::FeatureSegment segment;
    segment.offset = 0;
    segment.count = static_cast<int32_t>(outline.size());
    segment.kind = lines ? Impl::FeatureSegment::LineStrip : Impl::FeatureSegment::Contour;
    data.segments.push_back(segment);
    item->pending = ~std::uint32_t{0};
    item->refresh();
    clearShapeAndSetMode(&drawing, DocumentContext::Instance().CurrentMode());
    manager.EndBatch();
    return true;
}

bool PlanCommiter::addShapeVertex(Plan::Shape& drawing, const double3& point, bool clicked,
                                  bool confirm) {
    const bool lines = mLines;
    const int count = drawing.vertexCount();
    bool closing = false;
    if (clicked) {
        closing = count >= 3 && point == drawing.vertex(0);
        if (!closing) {
            appendVertex(drawing, point);
            return true;
        }
    } else if (!confirm || count < (lines ? 2 : 3)) {
        return false;
    }
    std::vector<double3> outline = drawing.data.vertices;
    if (lines && closing) outline.push_back(outline.front());
    return commitOutline(drawing, outline, lines);
}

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
    if (outline.empty()) return false;
    return commitOutline(drawing, outline, lines);
}

bool PlanCommiter::removeShapeVertex(Plan::Shape& shape, std::int32_t vertex) {
    if (shape.vertexCount() < 4) return false;
    const ShapePosition address = ShapeData::locateVertex(shape.data, vertex, false);
    if (address.global < 0) return false;
    // Try the removal on a copy first: the shape stays untouched when it would break a segment.
    Impl::FeatureD trial = shape.data;
    ShapeCursor cursor{&trial, address.segment};
    if (!Plan::Shape::ResolveVertexIndex(cursor)) return false;
    if (Plan::Shape::RemoveVertex(cursor, address.local).global < 0) return false;
    for (const Impl::FeatureSegment& segment : trial.segments) {
        if (segment.count < 1) return false;
        if ((segment.kind & Impl::FeatureSegment::LineStrip) && segment.count < 2) return false;
        if ((segment.kind & Impl::FeatureSegment::Contour) && segment.count < 3) return false;
    }
    const bool hasLink = static_cast<std::size_t>(address.global) < shape.links.size();
    Plan::Object* link = hasLink ? shape.links[static_cast<std::size_t>(address.global)] : nullptr;
    QueueEdit<CommandPlanShapeVertexRemove>(true, &shape, link, shape.vertex(address.global),
                                            address, hasLink);
    return true;
}

bool PlanCommiter::insertShapeVertex(Plan::Shape& shape, std::int32_t edge, const double3& point) {
    int from = -1;
    int to = -1;
    if (!shape.edgeIndices(edge, from, to)) return false;
    const ShapePosition address = ShapeData::insertVertexAfter(shape.data, from, point);
    if (address.global < 0) return false;
    shape.flags |= Plan::Object::Changed;
    CommandManager::Get().Push<CommandPlanShapeVertexAdd>(CommandAction::Applied, &shape, address);
    return true;
}

void PlanCommiter::clearShapeAndSetMode(Plan::Shape* shape, std::int32_t mode) {
    DocumentContext& context = DocumentContext::Instance();
    if (shape == nullptr || shape->data.vertices.empty()) {
        context.SetCurrentMode(mode);
        return;
    }
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    QueueEdit<CommandPlanShapeConfirmOrCancel<1>>(true, shape);
    QueueEdit<CommandModeChange>(true, context.CurrentMode(), mode);
    manager.EndBatch();
}

} // namespace Tarn::Studio::IntegrationUI
