// The inspector rows of the object configuration.

#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// The position in this list is the number stored in `visibility`: 0 Around, 1 Navigation, 2
// Always. Reordering the names would change the meaning of stored values.
constexpr const char* kVisibilityNames[] = {"Around", "Navigation", "Always"};

} // namespace

// The owner may be null or something other than an item, in which case the custom range row is
// left out.
bool RenderObjectConfigEditable(ObjectConfigAR& config, Statable* owner) {
    bool changed = false;
    // A stored value outside 0 to 2, such as -1, gives an empty preview instead of reading past
    // the names.
    const char* preview = config.visibility >= 0 && config.visibility < 3
                                  ? Localize(kVisibilityNames[config.visibility])
                                  : "";
    if (ImGui::BeginCombo(KeyedLabel("Visibility", "Visibility").c_str(), preview)) {
        for (int row = 0; row < 3; ++row) {
            if (ImGui::Selectable(Localize(kVisibilityNames[row]), row == config.visibility)) {
                // Compared before the assignment below, after which the two would be equal.
                // Clicking the current row is not a change.
                changed = changed || row != config.visibility;
                config.visibility = row;
            }
        }
        ImGui::EndCombo();
    }
    changed |= ImGui::DragFloat(KeyedLabel("Rendering Range", "Rendering Range").c_str(),
                                &config.renderingRange, 1.0f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::DragFloat(KeyedLabel("Action Range", "Action Range").c_str(),
                                &config.actionRange, 1.0f, 0.0f, 0.0f, "%.3f");
    const Identifiable* identifiable = owner != nullptr ? owner->asIdentifiable() : nullptr;
    if (identifiable != nullptr && identifiable->isItem()) {
        // Starts at the current target, so it is already meaningful before the combo writes to it.
        Identifiable* picked = config.customRange.target;
        if (ItemCombo(typeid(GeometryItem),
                      KeyedLabel("Custom Range", "combo.custom.range").c_str(),
                      config.customRange.target, &picked, CustomRangeFilter(owner), "-", true) &&
            config.customRange.Assign(picked != nullptr ? picked->asGeometryItem() : nullptr)) {
            // The owner polls a set range from its next visit on.
            owner->RequestVisit();
            // This is the last row, so returning early skips no drawing.
            return true;
        }
    }
    return changed;
}

} // namespace Tarn::Studio::IntegrationUI
