#pragma once

#include <array>
#include <string>

#include "Tarn/Studio/IntegrationUI/Docking/BuiltInPanels.h"

namespace Tarn::Studio::IntegrationUI {

/// One row of the editor's window table: a built-in panel of the dock layout.
using ComponentEntry = BuiltInPanel;

/// The seven dockable windows in registration order (`BuiltInPanels`).
const std::array<ComponentEntry, 7>& ComponentTable();

/// The label of a table window: the icon, two blanks (three for the street viewer), the
/// localized title, "###" and the key, so the identity stays the same in every language.
std::string ComponentLabel(const ComponentEntry& entry);

/**
 * The last start-up step before the expansions: kind registries, the cursor and file-dialog
 * runnables, the window registry with the UI screen as host, and the seven windows of the
 * table in their default dock places.
 */
void InitializeComponents();

/// Every frame at PRE_RENDER: the Studio window shows the mouse cursor the UI asks for.
void UpdateCursorFromUI();

} // namespace Tarn::Studio::IntegrationUI
