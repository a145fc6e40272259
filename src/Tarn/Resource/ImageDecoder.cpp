#include "Tarn/Resource/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace Tarn {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool IsPng(const std::uint8_t* bytes, std::size_t size) {
    return size >= sizeof(kPngSignature) &&
           std::memcmp(bytes, kPngSignature, sizeof(kPngSignature)) == 0;
}

bool IsJpeg(const std::uint8_t* bytes, std::size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool FitsLimits(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= std::uint64_t(ImageDecoder::MAX_DIMENSION) &&
           height <= std::uint64_t(ImageDecoder::MAX_DIMENSION);
}

// --- JPEG ------------------------------------------------------------------------------------

// libjpeg reports errors through the error manager: control goes back to the decoder's
// setjmp point instead of ending the process.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
    // A stream that ends early, or whose scan stops at a marker before its last block, is padded
    // by the library with grey; here it fails instead. A few damaged bytes that claim a picture
    // of hundreds of megapixels would otherwise be decoded to grey in full, for seconds. An
    // arithmetic-coded scan may run into a marker (the rest of it is then coded by zeros), but
    // after a code it cannot decode the library decodes nothing more of the scan and leaves the
    // rest grey: that too is a damaged stream.
    if (level < 0 &&
        (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER ||
         info->err->msg_code == JWRN_ARITH_BAD_CODE)) {
        JpegFail(info);
    }
}

// Whether the bytes after the headers can hold the first scan. A Huffman code is at least a bit
// long, and every block of a sequential scan, or of the first pass of a progressive one (its
// DC coefficients), is given one: a claim of more blocks than the rest of the file has bits
// cannot be decoded, and is refused before the picture is allocated. An arithmetic coder
// spends a small fraction of a bit on a decision it expects, so a flat picture of any size
// fits in a few bytes: arithmetic-coded scans are not measured.
bool JpegScanFits(const jpeg_decompress_struct& info) {
    if (info.arith_code || (info.progressive_mode && info.Ss != 0)) return true;
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.comps_in_scan; ++i) {
        const jpeg_component_info* c = info.cur_comp_info[i];
        blocks += std::uint64_t(c->width_in_blocks) * std::uint64_t(c->height_in_blocks);
    }
    return blocks <= std::uint64_t(info.src->bytes_in_buffer) * 8;
}

void JpegSilent(j_common_ptr) {}

// Decodes into a malloc'd buffer of the file's own channels (grey 1 or RGB 3); CMYK as Adobe
// writes it (inverted) is turned into RGB. Only trivially destructible state lives between the
// setjmp and a jump back to it.
bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, bool headerOnly,
                ImageDecoder::Image& out) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegMessage;
    error.manager.output_message = JpegSilent;
    std::uint8_t* volatile pixels = nullptr;
    std::uint8_t* volatile row = nullptr;
    if (setjmp(error.jump)) {
        std::free(pixels);
        std::free(row);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !FitsLimits(info.image_width, info.image_height) || !JpegScanFits(info)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const int channels = grey ? 1 : 3;
    if (headerOnly) {
        out.width = int(info.image_width);
        out.height = int(info.image_height);
        out.channels = channels;
        jpeg_destroy_decompress(&info);
        return true;
    }
    info.out_color_space = cmyk ? JCS_CMYK : (grey ? JCS_GRAYSCALE : JCS_RGB);
    jpeg_start_decompress(&info);
    const std::size_t width = info.output_width;
    const std::size_t height = info.output_height;
    if (!FitsLimits(width, height) || int(info.output_components) != (cmyk ? 4 : channels)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    pixels = static_cast<std::uint8_t*>(std::malloc(width * height * std::size_t(channels)));
    if (cmyk) {
        row = static_cast<std::uint8_t*>(std::malloc(width * 4));
    }
    if (pixels == nullptr || (cmyk && row == nullptr)) {
        JpegFail(reinterpret_cast<j_common_ptr>(&info));
    }
    while (info.output_scanline < info.output_height) {
        const std::size_t y = info.output_scanline;
        JSAMPROW target = cmyk ? row : pixels + y * width * std::size_t(channels);
        if (jpeg_read_scanlines(&info, &target, 1) != 1) {
            JpegFail(reinterpret_cast<j_common_ptr>(&info));
        }
        if (cmyk) {
            std::uint8_t* rgb = pixels + y * width * 3;
            for (std::size_t x = 0; x < width; ++x) {
                const unsigned k = row[x * 4 + 3];
                for (int c = 0; c < 3; ++c) {
                    rgb[x * 3 + c] = std::uint8_t((row[x * 4 + c] * k + 127) / 255);
                }
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    out.pixels = pixels;
    out.width = int(width);
    out.height = int(height);
    out.channels = channels;
    return true;
}

// --- PNG -------------------------------------------------------------------------------------

bool DecodePng(const std::uint8_t* bytes, std::size_t size, bool headerOnly,
               ImageDecoder::Image& out) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    // 16-bit samples are taken as they are stored (sRGB), not as linear light.
    png.flags = PNG_IMAGE_FLAG_16BIT_sRGB;
    if (!png_image_begin_read_from_memory(&png, bytes, size)) {
        png_image_free(&png);
        return false;
    }
    if (!FitsLimits(png.width, png.height)) {
        png_image_free(&png);
        return false;
    }
    const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const int channels = (colour ? 3 : 1) + (alpha ? 1 : 0);
    if (headerOnly) {
        out.width = int(png.width);
        out.height = int(png.height);
        out.channels = channels;
        png_image_free(&png);
        return true;
    }
    // 8 bits a sample, palettes expanded.
    png.format = (colour ? PNG_FORMAT_FLAG_COLOR : 0u) | (alpha ? PNG_FORMAT_FLAG_ALPHA : 0u);
    const std::size_t bytesNeeded = PNG_IMAGE_SIZE(png);
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(bytesNeeded));
    if (pixels == nullptr) {
        png_image_free(&png);
        return false;
    }
    if (!png_image_finish_read(&png, nullptr, pixels, 0, nullptr)) {
        std::free(pixels);
        png_image_free(&png);
        return false;
    }
    png_image_free(&png);
    out.pixels = pixels;
    out.width = int(png.width);
    out.height = int(png.height);
    out.channels = channels;
    return true;
}

// --- channels --------------------------------------------------------------------------------

// Converts to `wanted` channels in a new buffer (the old one is freed); false when out of memory.
bool ConvertChannels(ImageDecoder::Image& image, int wanted) {
    const int have = image.channels;
    if (wanted == 0 || wanted == have) return true;
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    auto* converted = static_cast<std::uint8_t*>(std::malloc(count * std::size_t(wanted)));
    if (converted == nullptr) return false;
    const std::uint8_t* from = image.pixels;
    for (std::size_t i = 0; i < count; ++i, from += have) {
        std::uint8_t* to = converted + i * std::size_t(wanted);
        std::uint8_t grey = from[0];
        std::uint8_t r = from[0], g = from[0], b = from[0];
        if (have >= 3) {
            r = from[0];
            g = from[1];
            b = from[2];
            grey = std::uint8_t((r * 77u + g * 150u + b * 29u) >> 8);
        }
        const std::uint8_t a = have == 2 ? from[1] : have == 4 ? from[3] : 0xFF;
        switch (wanted) {
        case 1: to[0] = grey; break;
        case 2: to[0] = grey, to[1] = a; break;
        case 3: to[0] = r, to[1] = g, to[2] = b; break;
        default: to[0] = r, to[1] = g, to[2] = b, to[3] = a; break;
        }
    }
    std::free(image.pixels);
    image.pixels = converted;
    image.channels = wanted;
    return true;
}

bool Decode(const void* data, std::size_t size, ImageDecoder::Image& image, int channels,
            bool headerOnly) {
    if (data == nullptr || size == 0 || size > std::size_t(INT_MAX) || channels < 0 ||
        channels > 4) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    ImageDecoder::Image decoded;
    bool ok = false;
    if (IsPng(bytes, size)) {
        ok = DecodePng(bytes, size, headerOnly, decoded);
    } else if (IsJpeg(bytes, size)) {
        ok = DecodeJpeg(bytes, size, headerOnly, decoded);
    }
    if (!ok) return false;
    if (!headerOnly && !ConvertChannels(decoded, channels)) {
        std::free(decoded.pixels);
        return false;
    }
    image = decoded;
    return true;
}

} // namespace

bool ImageDecoder::decode(const void* data, std::size_t size, Image& image, int channels) {
    return Decode(data, size, image, channels, false);
}

bool ImageDecoder::decodeFile(const std::string& path, Image& image, int channels) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff length = in.tellg();
    if (length <= 0 || length > std::streamoff(INT_MAX)) return false;
    // Only a file that starts like a picture is read whole.
    std::uint8_t head[8] = {};
    in.seekg(0);
    const std::streamsize headSize = std::min<std::streamoff>(length, sizeof(head));
    if (!in.read(reinterpret_cast<char*>(head), headSize) ||
        !(IsPng(head, std::size_t(headSize)) || IsJpeg(head, std::size_t(headSize)))) {
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return false;
    return decode(bytes.data(), bytes.size(), image, channels);
}

bool ImageDecoder::info(const void* data, std::size_t size, Image& image) {
    Image header;
    if (!Decode(data, size, header, 0, true)) return false;
    image.width = header.width;
    image.height = header.height;
    image.channels = header.channels;
    return true;
}

void ImageDecoder::release(void* pixels) { std::free(pixels); }

} // namespace Tarn
