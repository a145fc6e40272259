#pragma once

#include <cstdint>
#include <string>

namespace Tarn {

/**
 * One icon on its way into an atlas page: its source (SVG text or an encoded image file in
 * data, or a file path) until it is loaded, then its decoded pixels. A record that owns its
 * data frees it (std::free) when it ends; records move but do not copy.
 */
struct ARFontGlyphImage {
    enum Kind : std::int32_t { Nothing = 0, SvgText = 1, EncodedImage = 2, Pixels = 4 };

    std::int32_t code = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    bool owned = false;
    std::int32_t kind = Nothing;
    std::string path;
    std::int32_t glyphIndex = -1;

    ARFontGlyphImage() = default;
    ARFontGlyphImage(const ARFontGlyphImage&) = delete;
    ARFontGlyphImage& operator=(const ARFontGlyphImage&) = delete;
    ARFontGlyphImage(ARFontGlyphImage&& other) noexcept {
        *this = static_cast<ARFontGlyphImage&&>(other);
    }
    ARFontGlyphImage& operator=(ARFontGlyphImage&& other) noexcept;
    ~ARFontGlyphImage() { release(); }

    /// Frees the data when owned and forgets it.
    void release() noexcept;
};

} // namespace Tarn
