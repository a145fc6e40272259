/*
 * Expands the icon list into a constant table, checks its order at compile time and hands it out
 * by pointer.
 */
#include "Tarn/Core/IconTable.h"

#include <iterator>

namespace Tarn {

namespace {

// Code point -> picture, from the list of icons (sorted by code point).
constexpr IconTableEntry kIcons[] = {
#define TARN_ICON(Name, CodePoint, Picture) {CodePoint, Picture},
#include "Tarn/Core/Icons.def"
#undef TARN_ICON
};

constexpr bool SortedAndInPrivateUse() {
    for (std::size_t i = 0; i < std::size(kIcons); ++i) {
        if (kIcons[i].codepoint < 0xE000 || kIcons[i].codepoint > 0xF8FF) return false;
        // Strict comparison also rejects a code point listed twice.
        if (i > 0 && kIcons[i - 1].codepoint >= kIcons[i].codepoint) return false;
    }
    return true;
}
static_assert(SortedAndInPrivateUse(),
              "icons lie in the private use area, each code point once, sorted by code point");

} // namespace

// The array has static storage, so callers never free it; count receives its length.
const IconTableEntry* iconTable(std::size_t& count) {
    count = std::size(kIcons);
    return kIcons;
}

} // namespace Tarn
