#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The UTF-8 text of one code point of the icon font's private use area (U+E000 to U+F8FF), as
 * a static NUL-terminated constant: `IconGlyph<0xE848>::text`. Labels are built from it as the
 * glyph, two blanks and the localized text.
 */
template <char32_t CodePoint> struct IconGlyph {
    static_assert(CodePoint >= 0xE000 && CodePoint <= 0xF8FF, "icons lie in the private use area");
    static constexpr char text[4] = {
            static_cast<char>(0xE0 | (CodePoint >> 12)),
            static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)),
            static_cast<char>(0x80 | (CodePoint & 0x3F)),
            '\0',
    };
};

} // namespace Tarn::Studio::IntegrationUI
