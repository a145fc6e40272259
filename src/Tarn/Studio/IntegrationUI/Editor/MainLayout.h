#pragma once

#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/Widgets/ButtonBar.h"

#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// The per-frame chrome of the main window: menu bar, status bar, the layout window with the
/// dock regions and their panels, and the tool bar.
void RenderMainLayout();
/**
 * Offers every pane of the layout's left, right and down groups, in that order, to the enabled
 * expansions (`ExpansionBase::dockWindows` with the pane's slot id), so that an expansion can
 * put windows of its own there (a DockPanel targeting the pane). RenderMainLayout calls it in
 * the frame that builds the layout, once per run.
 */
void OfferDockPanesToExpansions(DockLayout& layout);
/// The tool bar's content: layout modes, interaction modes, expansions, toggles.
void RenderToolBar();
/// The status bar's content: the pointer's ground position and the measures of what is drawn or
/// selected (StatusBarReadout), then the seven layer-type visibility toggles.
void RenderStatusBar();
/// Confirm boxes, notifications and the dimming behind a pending file dialog.
void RenderModalLayer();
/// The dock space's free central rectangle of the last RenderMainLayout (UI points).
void GetDockSpaceRect(float& minX, float& minY, float& maxX, float& maxY);

/// The dock regions of the last RenderMainLayout (DockRegionCount entries), null before it.
const DockLayout::Area* LastDockAreas();

/// The icons of the seven layer types (Object to Labeling), for the status bar.
const char* LayerTypeIcon(int type);

} // namespace Tarn::Studio::IntegrationUI
