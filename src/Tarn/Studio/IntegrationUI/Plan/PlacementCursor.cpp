/*
 * Draws a cursor at a point by pushing styles and a screen-constant scale on the draw list,
 * issuing the primitives and popping as much as was pushed, so the caller's styles come back
 * unchanged.
 */
#include "Tarn/Studio/IntegrationUI/Plan/PlacementCursor.h"

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/Renderer.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using Slot = DrawListStyle::Slot;

void DrawPlacementCursor(DrawList& list, const double3& point, const Layer* layer, bool pressed) {
    list.setLayer(3);
    // Sums what the style pushes return, because popStyle takes one total and the two branches
    // push different numbers of entries.
    int pushed = 0;
    const bool scaled = list.pushScreenScale(point, pressed ? 28.0 : 32.0);
    if (layer != nullptr) {
        const std::uint32_t color =
                Plan::BrightenColor(PackedLayerColor(layer), pressed ? 0.15f : 0.3f);
        pushed += list.pushStyleInt(Slot::drawFlags, 2);
        for (int slot :
             {Slot::pointColor, Slot::pointBorderColor, Slot::lineColor, Slot::fillColor}) {
            pushed += list.pushStyleColor(slot, color);
        }
        pushed += list.pushStyleFloat(Slot::lineWidth, 0.5f);
        list.drawCircle(point, double3(0.0, 1.0, 0.0), 0.5, 16, true);
        pushed += list.pushStyleInt(Slot::pointShape, 1);
        pushed += list.pushStyleFloat(Slot::pointSize, 4.0f);
        list.drawPoints(&point, 1);
        // The axes keep the brightened colour at half its opacity: the shift by 25 drops the
        // lowest alpha bit and halves the rest, so alpha 0xFF becomes 0x7F. Ring and dot are drawn
        // before this push and keep the full alpha.
        pushed +=
                list.pushStyleColor(Slot::lineColor, (color & 0x00FFFFFFu) | ((color >> 25) << 24));
        pushed += list.pushStyleFloat(Slot::lineDashLength, 4.0f);
        pushed += list.pushStyleFloat(Slot::lineGapLength, 4.0f);
        pushed += list.pushStyleFloat(Slot::lineDashSpeed, 0.0f);
        for (const double3& axis : {double3(4, 0, 0), double3(0, 8, 0), double3(0, 0, 4)}) {
            const double3 ends[2] = {point, point + axis};
            list.drawPolyline(ends, 2, false);
        }
    } else {
        pushed += list.pushStyleColor(Slot::pointColor, 0xFF0000FFu);
        pushed += list.pushStyleInt(Slot::pointShape, 4);
        pushed += list.pushStyleFloat(Slot::pointSize, 16.0f);
        list.drawPoints(&point, 1);
    }
    list.popStyle(pushed);
    if (scaled) list.popTransform(1);
}

} // namespace Tarn::Studio::IntegrationUI
