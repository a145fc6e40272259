/*
 * Draws the inspector of a graph edge, showing its two weights as one direction and one weight. A
 * weight of -1 marks a closed way, so render derives both values from the pair, lets the widgets
 * change them and packs them into a pair again.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableGraphEdgeItem.h"

#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

namespace {

int DerivedDirection(const filament::math::float2& weights) {
    // The exact comparison works because WeightsOf stores -1 itself, not a computed value.
    if (weights.y == -1.0f) return 0;
    if (weights.x == -1.0f) return 1;
    return 2;
}

// The inverse of DerivedDirection: direction 1 with weight 3 gives {-1, 3}, which reads back as 1.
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
        // The larger value is that of the open way: {3, -1} gives 3.
        float weight = std::max(edge->weights.x, edge->weights.y);
        const bool turned = EnumCombo(EnumTable::EdgeDirection, Localize("Direction"), &direction);
        const bool dragged =
                ImGui::DragFloat(Localize("Weights"), &weight, 1.0f, 1.0f, 64.0f, "%.0f");
        TrackFieldSession();
        // An edge closed both ways has no weight to write: nothing more is drawn.
        if (weight <= 0.0f) {
            // The session has to be closed on this early way out too.
            EndFieldSession();
            return;
        }
        if (turned || dragged) {
            EditField(edge, &edge->weights, WeightsOf(direction, weight), turned ? 0x10u : 0u,
                      "Graph Edge - Edit");
        }
        EndFieldSession();
    }
    RenderAppendices(edge);
}

} // namespace Tarn::Studio::IntegrationUI
