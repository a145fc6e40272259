/*
 * Holds a constant table of panels and turns a row's region, group and window indices into a slot
 * id by asking the layout.
 */
#include "Tarn/Studio/IntegrationUI/Docking/BuiltInPanels.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Rows with equal places become tabs of one slot, as the first two do; AddBuiltInPanels finds
// "window.message" by its key to attach content.
const std::array<BuiltInPanel, 7> kPanels = {{
        {"window.stage", "Hierarchy", kIconHierarchy, DockLeft, 0, 0},
        {"window.table", "Table", kIconTable, DockLeft, 0, 0},
        {"window.editable", "Editable", kIconEdit, DockRight, 0, 0},
        {"window.history", "History", kIconHistory, DockRight, 0, 0},
        {"window.message", "Message", kIconMessage, DockDown, 0, 0},
        {"window.asset", "Asset", kIconAssets, DockDown, 0, 1},
        {"window.viewer.street", "Street Viewer", kIconCamera, -1, 0, 0},
}};

} // namespace

const std::array<BuiltInPanel, 7>& BuiltInPanels() { return kPanels; }

unsigned BuiltInPanelSlot(const DockLayout& layout, const BuiltInPanel& panel) {
    // Also 0 while the layout lacks that group or window, so buildInitialLayout must run first.
    return panel.area < 0 ? 0u : layout.slot(panel.area, panel.slot, panel.pane);
}

} // namespace Tarn::Studio::IntegrationUI
