#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn {

class CanvasBuffer;
class Font;

/**
 * Lays UTF-8 text out into a canvas glyph buffer: one quad (or glyph mesh) per visible character,
 * in pixels relative to the text's anchor point (y up, the block's top edge at y = 0 before
 * anchoring), lines aligned within the block (or a box), the block moved so that the anchor sits
 * at one of nine positions (0 top-left, 4 centre, 8 bottom-right). Writes the position and atlas
 * coordinates of every glyph vertex; the caller fills the rest.
 */
struct CanvasTextLayout {
    struct Params {
        float size = 12.0f;         // pixels
        float lineSpacing = 0.0f;   // extra line distance, fraction of the line height
        float letterSpacing = 0.0f; // extra advance, in units of round(0.2 x font size)
        int alignH = 0;             // 0 left, 1 centre, 2 right
        int alignV = 0;             // 0 top, 1 middle, 2 bottom (within the box)
        int anchor = 0;             // 0..8
        float boxWidth = 0.0f;      // 0: no box
        float boxHeight = 0.0f;
    };

    /// Appends the glyphs; returns the vertices appended and writes the indices appended. The
    /// optional bounds receive the block as (centre x, y, z, half extent x, y, z).
    static std::size_t layout(const Font& font, CanvasBuffer& glyphs, const Params& params,
                              const char* text, const char* end, double* bounds,
                              std::size_t* indicesAppended);
};

} // namespace Tarn
