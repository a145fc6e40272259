#pragma once

#include <array>

namespace Tarn::Studio::IntegrationUI {

/**
 * The dock layout values of the main window, which the frame layout reads and writes every
 * frame: the ids of the main dock space and its five regions, the selected slot of each region,
 * the dock state flags, the side-area sizes with their caps and the fixed band heights. The
 * main dock layout carries them (`DockLayout::values`; start-up sets the caps to 360, 360 and
 * 240).
 */
struct DockLayoutValues {
    /// The name of a dock area by index ("root", "left", "right", "down", "up", "center"; "" for
    /// any other index): the dock regions' names.
    static const char* DockAreaName(int index);

    std::array<unsigned, 6> dockIds{};
    std::array<int, 6> areaSelectedSlots{};
    bool layoutInitialized = false;
    bool firstTabsSelected = false;
    bool layoutJustBuilt = false;
    bool applyNodeFlags = false;
    /// A size of at most 1 is a share of the display, a larger one pixels.
    float leftWidth = 0.2f, rightWidth = 0.2f, downHeight = 0.33f;
    float maxLeftWidth = 400.0f, maxRightWidth = 400.0f, maxDownHeight = 320.0f;
    float toolBarHeight = 30.0f, menuBarHeight = 32.0f, statusBarHeight = 32.0f;
};

} // namespace Tarn::Studio::IntegrationUI
