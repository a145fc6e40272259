#include "Tarn/Studio/IntegrationUI/Editable/EditableGraphEdgeItem.h"

#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyWidgets.h"
#include "Tarn/Studio/Localize.h"

#include <imgui.h>

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

namespace {

int DerivedDirection(const filament::math::float2& weights) {
    if (weights.y == -1.0f) return 0;
    if (weights.x == -1.0f) return 1;
    return 2;
}

filament::math::float2 WeightsOf(int direction, float weight) {
    if (direction == 0) return {weight, -1.0f};
    if (direction == 1) return {-1.0f, weight};
    return {weight, weight};
}

} // namespace

void EditableGraphEdgeItem::render(TypeBase* object, bool) {
    auto* edge = dynamic_cast<GraphEdgeItem*>(object);
    if (edge == nullptr) return;
    target = edge;
    EditableScope scope(edge);
    if (CollapsingHeaderLocalized("GraphEdgeItem", true)) RenderIdentityHeader(edge, true);
    if (CollapsingHeaderLocalized("Properties", true)) {
        int direction = DerivedDirection(edge->weights);
        float weight = std::max(edge->weights.x, edge->weights.y);
        const bool turned = EnumCombo(EnumTable::EdgeDirection, Localize("Direction"), &direction);
        if (turned) EditField(edge, &edge->weights, WeightsOf(direction, weight), 0x10u, "Graph Edge - Edit");
        const bool dragged =
                ImGui::DragFloat(Localize("Weights"), &weight, 1.0f, 1.0f, 64.0f, "%.0f");
        if (weight <= 0.0f) return;
        CommitField(edge, &edge->weights, WeightsOf(direction, weight), dragged, 0u,
                    "Graph Edge - Edit");
    }
    RenderAppendices(edge);
}

} // namespace Tarn::Studio::IntegrationUI
