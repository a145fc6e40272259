#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * The editor's icon font "::remixicon": every private-use code point the editor writes into its
 * texts, with the picture drawn for it. A picture is "remix/<name>" (an icon of the Remix set, by
 * file name without ".svg") or "material/<name>" (an outlined Material Symbol, for meanings the
 * Remix set has no icon of). The build makes the icon atlas from this table; the table and the
 * icons' names (IconNames.h) are both made from the list in Icons.def.
 */
struct IconTableEntry {
    std::uint32_t codepoint;
    const char* picture;
};

/// The entries, sorted by code point.
const IconTableEntry* iconTable(std::size_t& count);

} // namespace Tarn
