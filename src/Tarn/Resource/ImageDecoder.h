#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * Decodes PNG and JPEG images from memory to 8 bits per channel, keeping the channel count the
 * image stores (grey 1, grey and alpha 2, RGB 3, RGBA 4), rows in file order. No other format is
 * decoded. Inputs larger than 2 GiB or wider or higher than MAX_DIMENSION are refused; a
 * truncated stream fails without reading past its end.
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

    /// False (image untouched) when the bytes are not a decodable PNG or JPEG.
    static bool decode(const void* data, std::size_t size, Image& image);
    static void release(void* pixels);
};

} // namespace Tarn
