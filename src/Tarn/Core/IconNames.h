#pragma once

namespace Tarn {

/**
 * The editor's icons by meaning, one constant per entry of the icon list (Icons.def): the UTF-8
 * text of the icon's code point, NUL-terminated (`kIconSearch`, `kIconCopy`, ...). Labels are
 * built from them as the glyph, two blanks and the localized text.
 */
#define TARN_ICON(Name, CodePoint, Picture)                                                        \
    inline constexpr char kIcon##Name[4] = {static_cast<char>(0xE0 | ((CodePoint) >> 12)),         \
                                            static_cast<char>(0x80 | (((CodePoint) >> 6) & 0x3F)), \
                                            static_cast<char>(0x80 | ((CodePoint)&0x3F)), '\0'};
#include "Tarn/Core/Icons.def"
#undef TARN_ICON

/// The code point of an icon's text (`IconCodePoint(kIconSearch)` is 0xE35E), for the font's
/// glyph tables.
constexpr char32_t IconCodePoint(const char* icon) {
    return (char32_t(static_cast<unsigned char>(icon[0]) & 0x0F) << 12) |
           (char32_t(static_cast<unsigned char>(icon[1]) & 0x3F) << 6) |
           char32_t(static_cast<unsigned char>(icon[2]) & 0x3F);
}

} // namespace Tarn
