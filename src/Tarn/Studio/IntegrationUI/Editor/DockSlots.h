#pragma once

#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * The name of a window of the main layout, in one process-wide 64-byte buffer that the next
 * call overwrites: pane < 0 gives the region window "##window.layout.<area>"; slot < 0 the
 * slot child "##window.layout.<area>$<pane>"; otherwise the pane window
 * "##window.layout.<area>$<pane>@<slot>". Cut to 63 characters.
 */
const char* DockLayoutWindowName(int area, int pane, int slot);

/// Whether the panes of an area's slots are stacked from top to bottom (left and right) rather
/// than side by side.
bool DockAreaStacksPanes(int area);

/// The split ratios of a slot of p panes: pane i (i < p - 1) takes 1 / (p - i) of what is left;
/// the last pane takes the rest (no ratio). Equal shares for every pane.
std::vector<float> DockSlotPaneRatios(int paneCount);

/// The sizes the main dock tree is split with, in pixels of a display W x H.
struct MainDockSplit {
    float left = 0, right = 0, down = 0, up = 0;                     ///< sizes of the four regions
    float leftRatio = 0, rightRatio = 0, downRatio = 0, upRatio = 0; ///< the split ratios
};

/**
 * The split of the main dock space: a region size <= 1 is a fraction of the display width
 * (left, right) or height (down), larger values are pixels; each is capped at its maximum. The
 * left split takes w / W of the root, the right r / (W - w) of the rest, the down d / (H - status
 * - menu) and the tool bar toolBar / (H - status - menu - d).
 */
MainDockSplit ComputeMainDockSplit(float displayWidth, float displayHeight, float leftWidth,
                                   float rightWidth, float downHeight, float maxLeft,
                                   float maxRight, float maxDown, float toolBarHeight,
                                   float menuBarHeight, float statusBarHeight);

/**
 * The sizes the left, right and down regions are drawn with, in points: the size the author
 * dragged a region to (`dragged`, 0: the split's), none for a region that holds no panel (the
 * scene takes its room), and no more than leaves the scene `minScene` points beside and above
 * them (the left and right regions shrunk alike). The ratios and the tool bar stay the split's.
 */
MainDockSplit FitMainDockRegions(const MainDockSplit& split, float width, float innerHeight,
                                 const float (&dragged)[3], const bool (&holds)[3], float minScene);

} // namespace Tarn::Studio::IntegrationUI
