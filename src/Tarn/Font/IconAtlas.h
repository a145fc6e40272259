#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn {

/**
 * The pictures of an icon font kept as an atlas container of one distance-field page (the
 * editor's built-in "::remixicon"), read back as coverage at any pixel size: for Dear ImGui,
 * which draws coverage from its own texture, and for checks of what the font holds.
 *
 *     IconAtlas icons;
 *     if (icons.read(data, size)) pixels = icons.coverage(IconCodePoint(kIconDelete), 26);
 */
class IconAtlas {
public:
    /// The built-in icon font, read once.
    static const IconAtlas& BuiltIn();

    /// Reads a container; false (and empty) when it is no container or holds no distance-field
    /// page of one channel with glyphs on it.
    bool read(const void* data, std::size_t size);

    bool has(std::uint32_t codepoint) const;
    /// The code points that have a picture, ascending.
    std::vector<std::uint32_t> codepoints() const;

    /**
     * The icon's em square as width x width bytes of coverage (0 to 255), top row first; empty
     * when the font has no such icon or the width is not positive.
     */
    std::vector<std::uint8_t> coverage(std::uint32_t codepoint, int width) const;

private:
    struct Cell {
        std::uint32_t codepoint = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    const Cell* find(std::uint32_t codepoint) const;

    std::vector<Cell> mCells; // by code point
    std::vector<std::uint8_t> mPage;
    int mPageWidth = 0, mPageHeight = 0;
    float mRange = 1.0f;
};

} // namespace Tarn
