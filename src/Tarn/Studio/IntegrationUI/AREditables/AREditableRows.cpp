/*
 * Supplies shared pieces for inspector rows: labels with a stable ID, a candidate test for
 * custom-range combos, and a row that combines a combo with an edit button. ConfigurationRow()
 * builds its label through KeyedLabel(); CustomRangeFilter() stands alone and returns a test for a
 * combo to run on its candidates.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"

#include <imgui.h>

#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorBase.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

std::string KeyedLabel(const char* text, const char* key) {
    // ImGui derives the widget ID from the part starting at "###", so the visible text can change
    // with the language while the row keeps its state. Keys must therefore differ within one ID
    // scope.
    return std::string(Localize(text)) + "###" + key;
}

ObjectFilter CustomRangeFilter(const Statable* owner) {
    const Identifiable* identifiable = owner != nullptr ? owner->asIdentifiable() : nullptr;
    const Locatable* located = identifiable != nullptr ? identifiable->asLocatable() : nullptr;
    Stage* stage = located != nullptr ? located->stage() : nullptr;
    const filament::math::double3 position =
            located != nullptr ? located->worldPosition() : filament::math::double3{0.0};
    // Stage and position are captured now, so the filter does not follow an owner that moves
    // later. It holds a raw stage pointer and must not outlive that stage. The zero position of an
    // unlocated owner is not used, because its null stage rejects every candidate first.
    return [stage, position](const Identifiable*, const Identifiable* candidate) {
        const GeometryItem* geometry = candidate != nullptr ? candidate->asGeometryItem() : nullptr;
        if (stage == nullptr || geometry == nullptr || geometry->stage() != stage) {
            return false;
        }
        const Layer* layer = geometry->GetParent();
        Plan::Shape* shape = geometry->GetPlanShape();
        if (layer == nullptr || !Layer::IsSemanticArea(layer) || shape == nullptr) {
            return false;
        }
        shape->update();
        return shape->contains(position, 0);
    };
}

bool ConfigurationRow(std::type_index kind, const char* text, const char* key,
                      Identifiable* current, Identifiable** picked, const char* noneText) {
    const std::string label = KeyedLabel(text, key);
    Identifiable* value = current;
    // A true result means the edit button was pressed; a new choice shows up as a change in value
    // instead.
    if (ItemComboWithButton(kind, label.c_str(), &value, nullptr,
                            noneText != nullptr ? noneText : "-", noneText != nullptr)) {
        ViewTypeEditorBase::Show(kind);
    }
    *picked = value;
    // Picking the current object again answers false, and *picked then equals current.
    return value != current;
}

} // namespace Tarn::Studio::IntegrationUI
