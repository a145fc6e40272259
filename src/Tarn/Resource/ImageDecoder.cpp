#include "Tarn/Resource/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

// --- JPEG coefficients kept packed -----------------------------------------------------------

// A progressive JPEG, or one whose channels come in scans of their own, keeps the coefficients of
// the whole picture from its first scan to its last. libjpeg holds them as blocks of 64 16-bit
// values (128 bytes for 64 pixels of a channel), all allocated before the first scan is read.
// An arithmetic-coded scan can describe a flat area of any size in a few bytes, so a few hundred
// damaged bytes that claim a picture of 240 megapixels had about 700 MB allocated and filled
// before the scan that ran into the damage refused them. For arithmetic-coded pictures the
// coefficients are kept packed instead, a row of blocks at a time: each block as the count of
// its coefficients up to its last non-zero one in zigzag order, then those: a flat block takes 3
// bytes, a block of noise 129. The few rows the library works on are unpacked into whole blocks
// and packed again when it moves on.

// The position in a block of each coefficient in zigzag order.
constexpr std::uint8_t kZigzag[DCTSIZE2] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The most a block takes packed: its count and all 64 coefficients.
constexpr std::size_t kPackedBlockMax = 1 + DCTSIZE2 * sizeof(JCOEF);

// One of the library's arrays of blocks (one a channel). Allocated with malloc and taken apart by
// FreePackedBlocks: the library's callbacks below must not throw through its C frames.
struct PackedBlocks {
    PackedBlocks* next;
    JDIMENSION width;        // blocks a row
    JDIMENSION height;       // rows
    JDIMENSION slots;        // rows unpacked at a time, as many as the library reads at once
    std::uint8_t** packed;   // each row packed; null while nothing was written to it (all zero)
    std::size_t* sizes;      // bytes of each packed row
    std::size_t* capacities; // bytes allocated for each packed row
    JBLOCKROW blocks;        // the slots' rows of whole blocks
    JDIMENSION* slotRow;     // the row each slot holds (height: none)
    bool* slotWritten; // whether the library may have changed a slot's row since it was unpacked
    JBLOCKROW* rows;   // a row of blocks for each row: its slot, or the spare row
    JBLOCKROW spare;   // a row of zero blocks for every row not unpacked
    JDIMENSION lastStart, lastCount; // the rows last handed to the library
    std::uint8_t* scratch;           // a row being packed
};

// Every array of one decode, kept in the decompressor's client data.
struct PackedStore {
    PackedBlocks* first;
};

void FreePackedBlocks(PackedStore* store) {
    if (store == nullptr) return;
    for (PackedBlocks* a = store->first; a != nullptr;) {
        PackedBlocks* next = a->next;
        if (a->packed != nullptr) {
            for (JDIMENSION row = 0; row < a->height; ++row) std::free(a->packed[row]);
        }
        std::free(a->packed);
        std::free(a->sizes);
        std::free(a->capacities);
        std::free(a->blocks);
        std::free(a->slotRow);
        std::free(a->slotWritten);
        std::free(a->rows);
        std::free(a->spare);
        std::free(a->scratch);
        std::free(a);
        a = next;
    }
    std::free(store);
}

jvirt_barray_ptr PackedRequest(j_common_ptr info, int, boolean, JDIMENSION width, JDIMENSION height,
                               JDIMENSION maxAccess) {
    auto* store = static_cast<PackedStore*>(info->client_data);
    auto* a = static_cast<PackedBlocks*>(std::calloc(1, sizeof(PackedBlocks)));
    if (a == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    // Listed first, so that it is freed whatever fails below.
    a->next = store->first;
    store->first = a;
    a->width = width;
    a->height = height;
    a->slots = std::max<JDIMENSION>(maxAccess, 1);
    const std::size_t w = width;
    a->packed = static_cast<std::uint8_t**>(std::calloc(height, sizeof(std::uint8_t*)));
    a->sizes = static_cast<std::size_t*>(std::calloc(height, sizeof(std::size_t)));
    a->capacities = static_cast<std::size_t*>(std::calloc(height, sizeof(std::size_t)));
    a->blocks = static_cast<JBLOCKROW>(std::malloc(std::size_t(a->slots) * w * sizeof(JBLOCK)));
    a->slotRow = static_cast<JDIMENSION*>(std::malloc(a->slots * sizeof(JDIMENSION)));
    a->slotWritten = static_cast<bool*>(std::calloc(a->slots, sizeof(bool)));
    a->rows = static_cast<JBLOCKROW*>(
            std::malloc(std::max<std::size_t>(height, 1) * sizeof(JBLOCKROW)));
    a->spare = static_cast<JBLOCKROW>(std::calloc(std::max<std::size_t>(w, 1), sizeof(JBLOCK)));
    a->scratch = static_cast<std::uint8_t*>(std::malloc(w * kPackedBlockMax));
    if ((height > 0 && (a->packed == nullptr || a->sizes == nullptr || a->capacities == nullptr)) ||
        a->blocks == nullptr || a->slotRow == nullptr || a->slotWritten == nullptr ||
        a->rows == nullptr || a->spare == nullptr || a->scratch == nullptr) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    }
    std::fill(a->slotRow, a->slotRow + a->slots, height);
    std::fill(a->rows, a->rows + height, a->spare);
    return reinterpret_cast<jvirt_barray_ptr>(a);
}

void PackRow(j_common_ptr info, PackedBlocks& a, JDIMENSION slot) {
    const JDIMENSION row = a.slotRow[slot];
    const JBLOCKROW blocks = a.blocks + std::size_t(slot) * a.width;
    std::uint8_t* out = a.scratch;
    for (JDIMENSION b = 0; b < a.width; ++b) {
        const JCOEF* block = blocks[b];
        // Most blocks of a flat area hold their DC coefficient alone: found without a search.
        std::uint64_t words[DCTSIZE2 * sizeof(JCOEF) / sizeof(std::uint64_t)];
        std::memcpy(words, block, sizeof(words));
        std::uint64_t rest = 0; // the coefficients from the fifth on
        for (std::size_t w = 1; w < std::size(words); ++w) rest |= words[w];
        std::size_t count = DCTSIZE2;
        if (rest == 0 && block[1] == 0 && block[2] == 0 && block[3] == 0) {
            count = block[0] != 0 ? 1 : 0;
        } else {
            while (count > 0 && block[kZigzag[count - 1]] == 0) --count;
        }
        *out++ = std::uint8_t(count);
        for (std::size_t k = 0; k < count; ++k, out += sizeof(JCOEF)) {
            std::memcpy(out, &block[kZigzag[k]], sizeof(JCOEF));
        }
    }
    const std::size_t size = std::size_t(out - a.scratch);
    if (a.capacities[row] < size) {
        auto* grown = static_cast<std::uint8_t*>(std::realloc(a.packed[row], size));
        if (grown == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);
        a.packed[row] = grown;
        a.capacities[row] = size;
    }
    std::memcpy(a.packed[row], a.scratch, size);
    a.sizes[row] = size;
}

void UnpackRow(PackedBlocks& a, JDIMENSION slot, JDIMENSION row) {
    const JBLOCKROW blocks = a.blocks + std::size_t(slot) * a.width;
    std::memset(blocks, 0, std::size_t(a.width) * sizeof(JBLOCK));
    const std::uint8_t* in = a.packed[row];
    if (in == nullptr) return;
    for (JDIMENSION b = 0; b < a.width; ++b) {
        const std::size_t count = *in++;
        for (std::size_t k = 0; k < count; ++k, in += sizeof(JCOEF)) {
            std::memcpy(&blocks[b][kZigzag[k]], in, sizeof(JCOEF));
        }
    }
}

// The rows [start, start + count) as whole blocks, valid until the next access to the array.
// Rows already unpacked keep their slots. The pointer handed back points into a table of every
// row, as the library's own store does: a row the library reads without asking for it (its
// smoothing, turned off for this store, does) is the spare row of zeros, never memory past the
// table.
JBLOCKARRAY PackedAccess(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start,
                         JDIMENSION count, boolean writable) {
    PackedBlocks& a = *reinterpret_cast<PackedBlocks*>(array);
    if (count == 0 || count > a.slots || start > a.height || count > a.height - start) {
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    }
    const auto wanted = [&](JDIMENSION row) { return row >= start && row - start < count; };
    for (JDIMENSION row = a.lastStart; row - a.lastStart < a.lastCount; ++row) {
        a.rows[row] = a.spare;
    }
    for (JDIMENSION i = 0; i < count; ++i) {
        const JDIMENSION row = start + i;
        JDIMENSION slot = 0;
        while (slot < a.slots && a.slotRow[slot] != row) ++slot;
        if (slot == a.slots) {
            // A slot whose row is not wanted: one is free, since no more rows are wanted than
            // there are slots.
            // An empty one is taken first.
            for (JDIMENSION s = 0; s < a.slots; ++s) {
                if (a.slotRow[s] == a.height) {
                    slot = s;
                    break;
                }
                if (slot == a.slots && !wanted(a.slotRow[s])) slot = s;
            }
            if (a.slotRow[slot] != a.height && a.slotWritten[slot]) PackRow(info, a, slot);
            UnpackRow(a, slot, row);
            a.slotRow[slot] = row;
            a.slotWritten[slot] = false;
        }
        if (writable) a.slotWritten[slot] = true;
        a.rows[row] = a.blocks + std::size_t(slot) * a.width;
    }
    a.lastStart = start;
    a.lastCount = count;
    return a.rows + start;
}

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
    PackedStore* volatile packed = nullptr;
    if (setjmp(error.jump)) {
        std::free(pixels);
        std::free(row);
        jpeg_destroy_decompress(&info);
        FreePackedBlocks(packed);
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
    if (info.arith_code) {
        packed = static_cast<PackedStore*>(std::calloc(1, sizeof(PackedStore)));
        if (packed == nullptr) JpegFail(reinterpret_cast<j_common_ptr>(&info));
        info.client_data = packed;
        info.mem->request_virt_barray = PackedRequest;
        info.mem->access_virt_barray = PackedAccess;
        // The smoothing of a progressive picture whose scans leave some coefficients unknown
        // reads rows beyond those it asks for, which the packed store does not hold: such a
        // picture is drawn from its coefficients as they are.
        info.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&info);
    const std::size_t width = info.output_width;
    const std::size_t height = info.output_height;
    if (!FitsLimits(width, height) || int(info.output_components) != (cmyk ? 4 : channels)) {
        jpeg_destroy_decompress(&info);
        FreePackedBlocks(packed);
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
    FreePackedBlocks(packed);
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
