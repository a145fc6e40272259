// PNG and JPEG images from memory through the decoder every outside picture passes (image assets,
// model textures, street-view images, tiles, icons): the header alone, then the pixels in the
// image's own channels and converted to RGBA.

#include "FuzzSupport.h"

#include "Tarn/Resource/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::ImageDecoder::Image image;
    if (!Tarn::ImageDecoder::info(data, size, image)) return 0;
    for (int channels : {0, 4}) {
        Tarn::ImageDecoder::Image decoded;
        if (Tarn::ImageDecoder::decode(data, size, decoded, channels)) {
            Tarn::ImageDecoder::release(decoded.pixels);
        }
    }
    return 0;
}
