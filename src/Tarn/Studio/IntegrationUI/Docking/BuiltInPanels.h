#pragma once

#include <array>

namespace Tarn::Studio::IntegrationUI {

class DockLayout;

/// One of the editor's built-in panels: key, title (a localization key), icon glyph (UTF-8) and
/// default dock place (region of `DockRegion`, group, window; region -1 for a floating panel).
struct BuiltInPanel {
    const char* key;
    const char* title;
    const char* icon;
    int area;
    int slot;
    int pane;
};

/// The seven built-in panels (Hierarchy, Table, Editable, History, Message, Asset, Street Viewer)
/// in registration order: the one table the dock layout and the editor's windows are made from.
const std::array<BuiltInPanel, 7>& BuiltInPanels();

/// The slot of the layout a built-in panel starts in; 0 for a floating one.
unsigned BuiltInPanelSlot(const DockLayout& layout, const BuiltInPanel& panel);

} // namespace Tarn::Studio::IntegrationUI
