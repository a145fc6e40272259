#include "Tarn/Resource/ImageDecoder.h"

#include <climits>

// Only the PNG and JPEG decoders, private to this unit.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Tarn {

bool ImageDecoder::decode(const void* data, std::size_t size, Image& image) {
    if (!data || size == 0 || size > std::size_t(INT_MAX)) return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data),
                                            static_cast<int>(size), &width, &height, &channels, 0);
    if (!pixels) return false;
    if (width <= 0 || height <= 0 || width > MAX_DIMENSION || height > MAX_DIMENSION ||
        channels < 1 || channels > 4) {
        stbi_image_free(pixels);
        return false;
    }
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    image.channels = channels;
    return true;
}

void ImageDecoder::release(void* pixels) { stbi_image_free(pixels); }

} // namespace Tarn
