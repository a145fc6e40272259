/*
 * Keeps style values as raw 32-bit slots and turns them into the packed form used for drawing. A
 * store that changes a slot raises its dirty flag; synchronize() re-encodes just the fields whose
 * flags are up, then clears them all. Colours become premultiplied linear values, and several
 * lengths share one word as bytes.
 */
#include "Tarn/Core/DrawListStyle.h"

#include <cmath>
#include <cstring>

namespace Tarn {

namespace {

std::uint32_t FloatBits(float f) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(std::uint32_t bits) noexcept {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Clamps to 0..1 before scaling, so out-of-range values saturate instead of wrapping; 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t UnitByte(float v) noexcept {
    const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

} // namespace

int DrawListStyle::slotType(int slot) noexcept {
    // The range test must precede the shift, which is undefined for a negative or too large count.
    if (slot < 0 || slot >= kSlotCount) return 0;
    const std::uint32_t bit = 1u << slot;
    if (kFloatSlots & bit) return 1;
    if (kIntSlots & bit) return 2;
    if (kColorSlots & bit) return 3;
    return 0;
}

DrawListStyle::DrawListStyle() noexcept {
    std::memset(dirty, 0, sizeof dirty);
    setFloat(pointSize, 4.0f);
    setFloat(pointRotation, 0.0f);
    setColor(pointColor, 0xff0000ffu);
    setFloat(pointBorderWidth, 0.0f);
    setColor(pointBorderColor, 0xff000000u);
    setInt(pointShape, 0);
    setFloat(lineWidth, 0.5f);
    setColor(lineColor, 0xff0000ffu);
    setFloat(lineDashLength, 0.0f);
    setFloat(lineGapLength, 0.0f);
    setFloat(lineDashSpeed, 0.0f);
    setColor(fillColor, 0xff0000ffu);
    setInt(drawFlags, 3);
    setFloat(textSize, 12.0f);
    setColor(textColor, 0xffffffffu);
    setFloat(textLetterSpacing, 0.0f);
    setFloat(textLineSpacing, 0.0f);
    setInt(textAnchor, 4);
    setInt(textAlignH, 1);
    setInt(textAlignV, 1);
    setFloat(textOutlineThickness, 0.0f);
    setColor(textOutlineColor, 0xff000000u);
    setFloat(textShadowRange, 0.0f);
    setColor(textShadowColor, 0x40000000u);
    setFloat(displayScale, 1.0f);
}

float DrawListStyle::getFloat(int slot) const noexcept { return BitsFloat(slots[slot]); }

// Writes without comparing or raising the dirty flag, unlike store(), so synchronize() does not
// notice a change made this way. The slot index is not checked.
void DrawListStyle::setFloat(int slot, float value) noexcept { slots[slot] = FloatBits(value); }

bool DrawListStyle::store(int slot, std::uint32_t bits) noexcept {
    bool differs;
    if (slotType(slot) == 1) {
        const float a = BitsFloat(slots[slot]);
        const float b = BitsFloat(bits);
        // Comparing as floats makes 0.0 and -0.0 equal, so swapping them marks nothing. A NaN on
        // either side counts as a change.
        differs = a != b || std::isnan(a) || std::isnan(b);
    } else {
        differs = slots[slot] != bits;
    }
    if (differs) {
        slots[slot] = bits;
        dirty[slot] = 1;
    }
    return differs;
}

// Raises each colour channel to the power 2.2, multiplies it by alpha and rounds; alpha itself, in
// the top byte, passes unchanged. For 0xff000080 the low channel becomes 0.2195 * 255, about 56,
// giving 0xff000038.
std::uint32_t canvasColorCode(std::uint32_t color) noexcept {
    const std::uint32_t a = color >> 24;
    auto channel = [a](std::uint32_t c) {
        return static_cast<std::uint32_t>(std::pow(c / 255.0, 2.2) * a + 0.5) & 0xffu;
    };
    return channel(color & 0xff) | channel((color >> 8) & 0xff) << 8 |
           channel((color >> 16) & 0xff) << 16 | a << 24;
}

// Maps a scaled length of 0 to 64 onto one byte, in steps of about a quarter; longer ones saturate
// at 255. A width of 0.5 at scale 1 gives 2.
std::uint8_t canvasPixelCode(float value, float scale) noexcept {
    return UnitByte(value * scale / 64.0f);
}

void DrawListEncodedStyle::synchronize(DrawListStyle& style, int textDomain) noexcept {
    using S = DrawListStyle;
    std::uint8_t* d = style.dirty;
    const float s = style.getFloat(S::displayScale);
    // The encoded lengths have the previous scale multiplied in, so they must be rebuilt even if
    // their own slots did not change. This has to run before the tests below. Text size is encoded
    // unscaled and is not marked.
    if (d[S::displayScale]) {
        // Every scaled length follows the display scale.
        d[S::pointSize] = d[S::pointBorderWidth] = d[S::lineWidth] = 1;
        d[S::lineDashLength] = d[S::lineGapLength] = 1;
        d[S::textOutlineThickness] = d[S::textShadowRange] = 1;
    }
    if (d[S::fillColor]) fill = canvasColorCode(style.getColor(S::fillColor));
    if (d[S::lineColor]) line.color = canvasColorCode(style.getColor(S::lineColor));
    // These four values share one word, so a change to any of them rebuilds it whole. Dash speed
    // ignores the display scale and saturates at 4.
    if (d[S::lineWidth] || d[S::lineDashLength] || d[S::lineGapLength] || d[S::lineDashSpeed]) {
        line.packed = std::uint32_t(canvasPixelCode(style.getFloat(S::lineWidth), s)) |
                      std::uint32_t(canvasPixelCode(style.getFloat(S::lineDashLength), s)) << 8 |
                      std::uint32_t(canvasPixelCode(style.getFloat(S::lineGapLength), s)) << 16 |
                      std::uint32_t(UnitByte(style.getFloat(S::lineDashSpeed) * 0.25f)) << 24;
    }
    if (d[S::pointColor]) point.fill = canvasColorCode(style.getColor(S::pointColor));
    if (d[S::pointBorderColor]) point.border = canvasColorCode(style.getColor(S::pointBorderColor));
    if (d[S::pointSize]) point.size = style.getFloat(S::pointSize) * s;
    if (d[S::pointBorderWidth]) point.borderWidth = style.getFloat(S::pointBorderWidth) * s;
    if (d[S::pointShape]) point.shape = static_cast<float>(style.getInt(S::pointShape));
    if (d[S::pointRotation]) point.rotation = style.getFloat(S::pointRotation);
    if (d[S::textSize]) text.size = style.getFloat(S::textSize);
    if (d[S::textColor]) text.color = canvasColorCode(style.getColor(S::textColor));
    if (d[S::textOutlineColor])
        text.outlineColor = canvasColorCode(style.getColor(S::textOutlineColor));
    if (d[S::textShadowColor])
        text.shadowColor = canvasColorCode(style.getColor(S::textShadowColor));
    if (d[S::textOutlineThickness] || d[S::textShadowRange]) {
        // Replaces only the low two bytes; the upper two belong to setTextDomain().
        text.packed = (text.packed & 0xffff0000u) |
                      std::uint32_t(canvasPixelCode(style.getFloat(S::textOutlineThickness), s)) |
                      std::uint32_t(canvasPixelCode(style.getFloat(S::textShadowRange), s)) << 8;
    }
    // The domain is an argument without a dirty flag, so it is written on every call.
    setTextDomain(textDomain);
    // Must come last, since every test above reads these flags. A second encoded style
    // synchronized from the same style afterwards would find no changes.
    std::memset(d, 0, S::kSlotCount);
}

void DrawListEncodedStyle::setTextDomain(int textDomain) noexcept {
    // Keeps the outline and shadow bytes, sets the third byte to 255 and stores the domain in
    // eighths in the top byte: 4 gives 128, and 8 or more gives 255.
    text.packed = (text.packed & 0xffffu) | 0xffu << 16 |
                  std::uint32_t(UnitByte(static_cast<float>(textDomain) * 0.125f)) << 24;
}

} // namespace Tarn
