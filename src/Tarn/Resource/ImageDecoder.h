#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarn {

/**
 * Decodes PNG (libpng) and JPEG (libjpeg-turbo) images from memory to 8 bits per channel, rows in
 * file order. By default the channel count the image stores is kept (grey 1, grey and alpha 2,
 * RGB 3, RGBA 4); a wanted count of 1 to 4 converts to it (grey repeated, alpha added as opaque or
 * dropped, colour to luminance). No other format is decoded. Inputs larger than 2 GiB or wider
 * or higher than MAX_DIMENSION are refused before their pixels are allocated; a truncated or
 * damaged stream fails without reading past its end.
 *
 * Every image that comes from outside the program (image assets, model textures, street-view
 * files, downloaded tiles, icon files) is decoded here.
 */
class ImageDecoder {
public:
    static constexpr int MAX_DIMENSION = 16384;

    struct Image {
        std::uint8_t* pixels = nullptr; // free with ImageDecoder::release
        int width = 0;
        int height = 0;
        int channels = 0;
        std::size_t size() const noexcept {
            return std::size_t(width) * std::size_t(height) * std::size_t(channels);
        }
    };

    /// False (image untouched) when the bytes are not a decodable PNG or JPEG. `channels` 0
    /// keeps the image's own count, 1 to 4 converts to that many.
    static bool decode(const void* data, std::size_t size, Image& image, int channels = 0);
    /// The same for a whole file.
    static bool decodeFile(const std::string& path, Image& image, int channels = 0);
    /// Width, height and stored channel count from the header alone (no pixels decoded).
    static bool info(const void* data, std::size_t size, Image& image);
    static void release(void* pixels);
};

} // namespace Tarn
