/*
 * Helpers for AR overlays: one packs a white colour with variable alpha, the other draws a single
 * icon glyph and undoes its font and style changes.
 */
#include "Tarn/Studio/IntegrationUI/AR/AROverlay.h"

#include <algorithm>

#include "Tarn/Context.h"
#include "Tarn/DrawList.h"
#include "Tarn/DrawListStyle.h"

namespace Tarn::Studio::IntegrationUI {

std::uint32_t OverlayWhite(float strength, float scale) {
    // Clamped before the cast, since converting an out-of-range float to an integer is undefined;
    // 0.5 at scale 1 gives 127, so the colour is 0x7FFFFFFF.
    const float alpha = std::clamp(strength * scale * 255.0f, 0.0f, 255.0f);
    return 0x00FFFFFFu | (std::uint32_t(alpha) << 24);
}

void DrawOverlayIcon(DrawList& list, Context* context, char32_t glyph,
                     const filament::math::double3& position, std::uint32_t color) {
    if (context == nullptr) return;
    const auto found = context->getFonts().find("::remixicon");
    if (found == context->getFonts().end() || found->second == nullptr) return;
    // The fixed three-byte UTF-8 form fits glyphs from 0x800 to 0xFFFF.
    char text[4] = {char(0xE0 | (glyph >> 12)), char(0x80 | ((glyph >> 6) & 0x3F)),
                    char(0x80 | (glyph & 0x3F)), '\0'};
    const bool font = list.pushFont(found->second);
    int pushed = list.pushStyleFloat(DrawListStyle::textSize, 16.0f);
    pushed += list.pushStyleColor(DrawListStyle::textColor, color);
    list.drawText(text, 3, position);
    list.popStyle(pushed);
    if (font) list.popFont(1);
}

} // namespace Tarn::Studio::IntegrationUI
