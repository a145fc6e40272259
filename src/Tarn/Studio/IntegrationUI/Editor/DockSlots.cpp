/*
 * Holds the arithmetic and the window names of the main dock layout; the only state kept between
 * calls is the name buffer. ComputeMainDockSplit turns the configured sizes into pixels and split
 * ratios, and FitMainDockRegions then takes that result and adjusts the three outer sizes to the
 * room there is, so the two run in that order.
 */
#include "Tarn/Studio/IntegrationUI/Editor/DockSlots.h"

#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayoutValues.h"

#include <algorithm>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

const char* DockLayoutWindowName(int area, int pane, int slot) {
    static char buffer[64];
    const char* name = DockLayoutValues::DockAreaName(area);
    if (pane < 0) {
        std::snprintf(buffer, sizeof buffer, "##window.layout.%s", name);
    } else if (slot < 0) {
        std::snprintf(buffer, sizeof buffer, "##window.layout.%s$%d", name, pane);
    } else {
        std::snprintf(buffer, sizeof buffer, "##window.layout.%s$%d@%d", name, pane, slot);
    }
    return buffer;
}

bool DockAreaStacksPanes(int area) { return area == 1 || area == 2; }

std::vector<float> DockSlotPaneRatios(int paneCount) {
    std::vector<float> ratios;
    // Three panes give 1/3 and then 1/2 of the remaining two thirds; zero or one pane gives an
    // empty list.
    for (int i = 0; i + 1 < paneCount; ++i)
        ratios.push_back(1.0f / static_cast<float>(paneCount - i));
    return ratios;
}

MainDockSplit ComputeMainDockSplit(float W, float H, float leftWidth, float rightWidth,
                                   float downHeight, float maxLeft, float maxRight, float maxDown,
                                   float toolBarHeight, float menuBarHeight,
                                   float statusBarHeight) {
    MainDockSplit split;
    // With W = 1000, a width of 0.25 becomes 250 and one of 300 stays 300, before the cap. Exactly
    // 1 means the whole width, not one pixel.
    split.left = std::min(leftWidth <= 1.0f ? leftWidth * W : leftWidth, maxLeft);
    split.right = std::min(rightWidth <= 1.0f ? rightWidth * W : rightWidth, maxRight);
    split.down = std::min(downHeight <= 1.0f ? downHeight * H : downHeight, maxDown);
    split.up = toolBarHeight;
    const float inner = H - statusBarHeight - menuBarHeight;
    // A divisor that is not positive, as on a display of size zero, gives the ratio 0 instead of a
    // division by zero.
    split.leftRatio = W > 0 ? split.left / W : 0.0f;
    split.rightRatio = W - split.left > 0 ? split.right / (W - split.left) : 0.0f;
    split.downRatio = inner > 0 ? split.down / inner : 0.0f;
    split.upRatio = inner - split.down > 0 ? toolBarHeight / (inner - split.down) : 0.0f;
    return split;
}

MainDockSplit FitMainDockRegions(const MainDockSplit& split, float width, float innerHeight,
                                 const float (&dragged)[3], const bool (&holds)[3],
                                 float minScene) {
    MainDockSplit fit = split;
    const float sizes[3] = {split.left, split.right, split.down};
    float* fitted[3] = {&fit.left, &fit.right, &fit.down};
    for (int i = 0; i < 3; ++i)
        *fitted[i] = !holds[i] ? 0.0f : dragged[i] > 0.0f ? dragged[i] : sizes[i];
    const float across = std::max(0.0f, width - minScene);
    // With a width of 1000 and a minScene of 160, 840 is left: regions of 600 and 450 are scaled
    // by 0.8 to 480 and 360.
    if (fit.left + fit.right > across) {
        const float share = across / (fit.left + fit.right);
        fit.left *= share;
        fit.right *= share;
    }
    fit.down = std::min(fit.down, std::max(0.0f, innerHeight - split.up - minScene));
    return fit;
}

} // namespace Tarn::Studio::IntegrationUI
