/*
 * Draws the inspector of a geometry item, including a list in which each vertex can be typed anew.
 * The list never writes to the shape itself: it turns a typed coordinate into an offset and queues
 * a translate command for that vertex. As the command is applied later, the shape stays unchanged
 * while its rows are being drawn.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableGeometryItem.h"

#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cstring>

namespace Tarn::Studio::IntegrationUI {

const char* FeatureTypeText(const Tarn::Impl::FeatureD& shape) {
    // The record's own ladder names the type "Feature<Type>"; its unknown name is spelt the way
    // stored files expect, which is not what the inspector shows.
    const char* name = shape.typeName();
    constexpr const char* kPrefix = "Feature";
    // "FeaturePolygon" becomes "Polygon", and a name without the prefix becomes "Unknown". The
    // result points into the string of typeName rather than to a copy.
    if (std::strncmp(name, kPrefix, std::strlen(kPrefix)) != 0) return "Unknown";
    return name + std::strlen(kPrefix);
}

void RenderVertexList(GeometryItem* item) {
    Plan::Object* object = item->planObject();
    Plan::Shape* shape = object != nullptr ? object->asShape() : nullptr;
    // An item without a plan object, or with one that is not a shape, gets no list.
    if (shape == nullptr) return;
    const int count = shape->vertexCount();
    const float row = ImGui::GetFrameHeightWithSpacing();
    // Long outlines (imported ones have thousands of corners) scroll in a box of twelve rows.
    const bool boxed = count > 12;
    // Twelve vertices are still drawn inline; the thirteenth brings the box. ImGui wants EndChild
    // even when BeginChild returns false, unlike most of its other Begin calls.
    if (boxed && !ImGui::BeginChild("###vertices", ImVec2(0.0f, row * 12.0f), false)) {
        ImGui::EndChild();
        return;
    }
    ImGuiListClipper clipper;
    // The clipper computes positions from this height, so each row must stay exactly one framed
    // line high.
    clipper.Begin(count, row);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::PushID(i);
            ImGui::AlignTextToFramePadding();
            ImGui::Text("%d", i + 1);
            ImGui::SameLine(ImGui::GetFontSize() * 3.0f);
            const filament::math::double3& vertex = shape->vertex(i);
            const double values[3] = {vertex.x, vertex.y, vertex.z};
            double typed[3] = {0.0, 0.0, 0.0};
            if (InputCoordinate(values, typed)) {
                // The command takes a shift, not a position: a vertex at (10, 5, 0) typed as (12,
                // 5, 0) gives (2, 0, 0). It also takes the index from 0, while the row shows it
                // from 1.
                const filament::math::double3 offset =
                        filament::math::double3(typed[0], typed[1], typed[2]) - vertex;
                QueueEdit<CommandPlanShapeVertexTranslate>(false, shape, offset,
                                                           static_cast<std::uint32_t>(i));
            }
            ImGui::PopID();
        }
    }
    clipper.End();
    if (boxed) ImGui::EndChild();
}

void EditableGeometryItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<GeometryItem*>(object);
    if (item == nullptr) return;
    target = item;
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("GeometryItem", true)) RenderIdentityHeader(item, true);
    if (CollapsingHeaderLocalized("Properties", true)) {
        ReadOnlyField(Localize("FeatureType"), FeatureTypeText(GeometryItem::GetShapeData(*item)));
    }
    if (CollapsingHeaderLocalized("Vertices", true)) RenderVertexList(item);
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
