#pragma once

#include <cstdint>

namespace Tarn {

/**
 * The canvas style table: 25 typed 4-byte slots and one dirty byte per slot.
 *
 * Colours are 32-bit words with red in bits 0-7, green 8-15, blue 16-23 and alpha 24-31
 * (0xff0000ff is opaque red). Lengths are in pixels and scaled by `displayScale` when encoded.
 * A fresh table holds the defaults below with every dirty byte clear.
 */
struct DrawListStyle {
    enum Slot : int {
        pointSize = 0,             // float 4.0
        pointRotation = 1,         // float 0.0 (radians, not scaled)
        pointColor = 2,            // colour 0xff0000ff
        pointBorderWidth = 3,      // float 0.0
        pointBorderColor = 4,      // colour 0xff000000
        pointShape = 5,            // int 0: square, circle, triangle, diamond, cross
        lineWidth = 6,             // float 0.5
        lineColor = 7,             // colour 0xff0000ff
        lineDashLength = 8,        // float 0.0 (solid)
        lineGapLength = 9,         // float 0.0
        lineDashSpeed = 10,        // float 0.0
        fillColor = 11,            // colour 0xff0000ff
        drawFlags = 12,            // int 3: 1 points, 2 outline, 4 fill
        textSize = 13,             // float 12.0
        textColor = 14,            // colour 0xffffffff
        textLetterSpacing = 15,    // float 0.0
        textLineSpacing = 16,      // float 0.0
        textAnchor = 17,           // int 4
        textAlignH = 18,           // int 1
        textAlignV = 19,           // int 1
        textOutlineThickness = 20, // float 0.0
        textOutlineColor = 21,     // colour 0xff000000
        textShadowRange = 22,      // float 0.0
        textShadowColor = 23,      // colour 0x40000000
        displayScale = 24,         // float 1.0
    };

    static constexpr int kSlotCount = 25;
    static constexpr std::uint32_t kFloatSlots = 0x151a74b;
    static constexpr std::uint32_t kIntSlots = 0xe1020;
    static constexpr std::uint32_t kColorSlots = 0xa04894;

    /// Slot type: 1 float, 2 integer, 3 colour, 0 none (outside 0..24).
    static int slotType(int slot) noexcept;

    std::uint32_t slots[kSlotCount];
    std::uint8_t dirty[kSlotCount];

    DrawListStyle() noexcept;

    float getFloat(int slot) const noexcept;
    std::int32_t getInt(int slot) const noexcept { return static_cast<std::int32_t>(slots[slot]); }
    std::uint32_t getColor(int slot) const noexcept { return slots[slot]; }
    void setFloat(int slot, float value) noexcept;
    void setInt(int slot, std::int32_t value) noexcept {
        slots[slot] = static_cast<std::uint32_t>(value);
    }
    void setColor(int slot, std::uint32_t value) noexcept { slots[slot] = value; }

    /**
     * Stores a 32-bit value into a slot when it differs from the stored one and marks the slot
     * dirty; returns whether it stored. Float slots compare as floats (NaN always differs),
     * others as bit patterns.
     */
    bool store(int slot, std::uint32_t bits) noexcept;
};

/// The colour code the canvas shaders read: each of r, g, b as int(pow(c/255, 2.2) x a + 0.5)
/// (linear, premultiplied by alpha, still in 0..255), then a unchanged.
std::uint32_t canvasColorCode(std::uint32_t color) noexcept;

/// A length in pixels as one byte in steps of 64/255 pixel: round(clamp(v x scale / 64) x 255).
std::uint8_t canvasPixelCode(float value, float scale) noexcept;

/// The point record of the canvas: fill and border colour codes, then size and border width in
/// pixels, the shape number and the rotation (the four values of the point vertices' CUSTOM0).
struct CanvasPointStyle {
    std::uint32_t fill = 0;
    std::uint32_t border = 0;
    float size = 0.0f;
    float borderWidth = 0.0f;
    float shape = 0.0f;
    float rotation = 0.0f;
};

/// The line words: colour code and the packed bytes (width, dash, gap, speed from the low byte).
struct CanvasLineStyle {
    std::uint32_t color = 0;
    std::uint32_t packed = 0;
};

/// The text words: size, the colour codes of text, outline and shadow, then the bytes (outline
/// width, shadow range, 255, text space domain) from the low byte.
struct CanvasTextStyle {
    float size = 0.0f;
    std::uint32_t color = 0;
    std::uint32_t outlineColor = 0;
    std::uint32_t shadowColor = 0;
    std::uint32_t packed = 0;
};

/**
 * The style as the canvas shaders see it, derived from a `DrawListStyle`. `synchronize`
 * re-encodes only the words whose slots are dirty (a dirty `displayScale` re-encodes every
 * scaled length) and clears the dirty bytes.
 */
struct DrawListEncodedStyle {
    std::uint32_t fill = 0;
    CanvasLineStyle line;
    CanvasPointStyle point;
    CanvasTextStyle text;

    void synchronize(DrawListStyle& style, int textDomain) noexcept;
    /// Re-encodes only the text domain byte.
    void setTextDomain(int textDomain) noexcept;
};

} // namespace Tarn
