#pragma once

#include <array>
#include <cstdint>

namespace Tarn {
class LayoutNode;
class Screen;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/// One view placed by a screen layout mode: view index (0 perspective, 1 top, 2 front,
/// 3 right), the name of its layout cell and its projection kind (0 perspective, 1 orthographic).
struct ScreenLayoutPlacement {
    int view = 0;
    const char* cell = "";
    int projection = 0;
};

/// What a screen layout mode shows: whether the mode is known, which views are active (bit i
/// for view i) and where each shown view goes, in placing order.
struct ScreenLayoutMode {
    bool known = false;
    std::uint8_t activeViews = 0;
    std::array<ScreenLayoutPlacement, 4> placements{};
    int placementCount = 0;
};

/// The mode table: -1 (nothing active, view 0 in the full cell), 0 to 6; other values unknown.
ScreenLayoutMode GetScreenLayoutMode(int mode);

/// The nine cells under the node "screen": name, x, y, width, height (fractions of "screen",
/// origin bottom-left).
struct ScreenLayoutCell {
    const char* name;
    float x, y, width, height;
};
const std::array<ScreenLayoutCell, 9>& ScreenLayoutCells();

/// A rectangle in framebuffer pixels, origin bottom-left.
struct PixelRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

/// The dock space's central rectangle in UI points (top-left origin) as framebuffer pixels with
/// the origin at the bottom-left: x = minX * sx, y = (displayHeight - maxY) * sy, ...
PixelRect DockRectToPixels(float minX, float minY, float maxX, float maxY, float displayHeight,
                           float scaleX, float scaleY);

/// True when the two rectangles differ by 1e-4 or more in any value.
bool ScreenRectChanged(const PixelRect& a, const PixelRect& b);

/// Creates the node "screen" under the main window's layout root and its nine cells, posts
/// UpdateScreenLayout to the engine context's POST_RENDER queue and runs it once.
void InitializeScreenLayoutNodes();
/// Per frame after rendering: lays the nodes out again when the drawable size, the mode or the
/// dirty flag changed, then applies the mode.
void UpdateScreenLayout();
/// Applies "screen.layout.mode" to the four views: active states, placements (one pixel in
/// from every side of the cell) and the UI screen's viewport.
void ApplyScreenLayoutMode();
/// Fits the node "screen" to the free central area of the dock space (pixels, bottom-left).
void FitScreenLayout(const PixelRect& rect);
/// The four views of the main screen's group, view i at index i (null where missing).
std::array<Screen*, 4> GetViewScreens();

} // namespace Tarn::Studio::IntegrationUI
