/*
 * Edits the transit type and weight of all selected graph nodes at once. begin supplies the
 * project, or null to stop, and end closes the drawing; in between, the widgets show the members
 * of this class, not values read from the nodes.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableGraphNodeItemMultiple.h"

#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {
constexpr const char* kGraphNodesEdit = "Graph Node - Edit";
} // namespace

void EditableGraphNodeItemMultiple::resetShown() {
    // Nodes weighing 10 and 20 still show 1 here until the field is dragged.
    weight = 1.0f;
    transitType = 0;
}

void EditableGraphNodeItemMultiple::render(TypeBase* object, bool flag) {
    Project* current = begin(object, "GraphNodeItem");
    if (current == nullptr) return;
    if (CollapsingHeaderLocalized("Properties", true)) {
        // Entry 0 is the "*" row and must not be written, as it would store -1. Shown entry 3
        // stores type 2.
        if (EnumComboMixed(EnumTable::TransitType, LocalizedLabel("Transit Type"), &transitType,
                           "*") &&
            transitType != 0) {
            EditFieldOfMany(items, &GraphNodeItem::transitType, std::int32_t(transitType - 1), true,
                            0x40u, kGraphNodesEdit);
        }
        const bool edited =
                ImGui::DragFloat(Localize("Weight"), &weight, 1.0f, 1.0f, 64.0f, "%.0f");
        TrackFieldSession();
        if (edited)
            EditFieldOfMany(items, &GraphNodeItem::weight, weight, true, 0x20u, kGraphNodesEdit);
        EndFieldSession();
    }
    end(current, flag);
}

} // namespace Tarn::Studio::IntegrationUI
