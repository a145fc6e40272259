#include "Tarn/Core/AtlasData.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Tarn::AtlasData;

enum class PageFill { Random, Flat, Mixed };

// Pixels of a page, top row first: noise, one grey, or flat bands, ramps and noisy blocks (as
// distance fields and icons put side by side look).
std::vector<std::uint8_t> PagePixels(std::size_t width, std::size_t height, std::size_t channels,
                                     PageFill fill, unsigned seed) {
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> pixels(width * height * channels);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < channels; ++c) {
                std::uint8_t v = 0;
                switch (fill) {
                case PageFill::Random: v = static_cast<std::uint8_t>(engine()); break;
                case PageFill::Flat: v = 0x5a; break;
                case PageFill::Mixed:
                    if ((y / 37) % 3 == 0) {
                        v = static_cast<std::uint8_t>(c * 60); // flat band
                    } else if ((x / 29) % 2 == 0) {
                        v = static_cast<std::uint8_t>(x + 3 * y + c); // ramp
                    } else {
                        v = static_cast<std::uint8_t>(engine());
                    }
                    break;
                }
                pixels[(y * width + x) * channels + c] = v;
            }
        }
    }
    return pixels;
}

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    int colourType = -1, bitDepth = 0;
    std::vector<std::uint8_t> rows; // as stored, first stored row first
    std::vector<std::string> warnings;
    std::string error;
};

struct PngSource {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

// Reads the PNG with libpng, collecting its warnings and its error rather than printing them.
DecodedPng DecodeWithLibpng(const std::vector<std::uint8_t>& bytes) {
    DecodedPng out;
    png_structp png = png_create_read_struct(
            PNG_LIBPNG_VER_STRING, &out,
            [](png_structp p, png_const_charp message) {
                static_cast<DecodedPng*>(png_get_error_ptr(p))->error = message;
                png_longjmp(p, 1);
            },
            [](png_structp p, png_const_charp message) {
                static_cast<DecodedPng*>(png_get_error_ptr(p))->warnings.push_back(message);
            });
    if (!png) {
        out.error = "no read struct";
        return out;
    }
    png_infop info = png_create_info_struct(png);
    PngSource source{&bytes};
    std::vector<png_bytep> rowPointers;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (out.error.empty()) out.error = "no info struct";
        return out;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
        auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
        if (length > s->bytes->size() - s->position) png_error(p, "read past the end");
        std::memcpy(data, s->bytes->data() + s->position, length);
        s->position += length;
    });
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.colourType = png_get_color_type(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    out.rows.resize(rowBytes * out.height);
    rowPointers.resize(out.height);
    for (std::size_t i = 0; i < out.height; ++i) rowPointers[i] = out.rows.data() + i * rowBytes;
    png_read_image(png, rowPointers.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

struct PageCase {
    std::size_t width, height, channels;
    PageFill fill;
    int level;
};

// Rows are deflated in strips of 256 KiB of filtered rows (a row is width x channels bytes plus
// its filter byte), or a 32nd of a page past 8 MiB; the sizes sit on and beside the strip
// boundaries.
const PageCase kPageCases[] = {
        {1, 1, 1, PageFill::Random, 6},      // the smallest page
        {1000, 1, 4, PageFill::Mixed, 6},    // one row
        {1023, 255, 1, PageFill::Random, 1}, // one row short of a strip (1,024-byte rows)
        {1023, 256, 1, PageFill::Random, 6}, // exactly one strip
        {1023, 257, 1, PageFill::Random, 9}, // one row into the second strip
        {1023, 513, 1, PageFill::Flat, 6},   // three strips, the last of one row
        {341, 512, 3, PageFill::Mixed, 1},   // exactly two strips of RGB
        {511, 769, 2, PageFill::Mixed, 6},   // grey and alpha, four strips
        {4096, 300, 1, PageFill::Mixed, 1},  // a page strip as the packer makes them
        {4096, 130, 4, PageFill::Random, 1}, // RGBA, 16 rows a strip, noise
        {70000, 3, 4, PageFill::Mixed, 1},   // rows longer than a strip: one row each
        {2048, 2048, 1, PageFill::Flat, 9},  // many strips that deflate to almost nothing
        {4096, 2100, 1, PageFill::Mixed, 1}, // large: 33 strips of 65 rows, the last of 20
};

TEST(AtlasDataEncodePage, DecodesToTheSamePixelsWithoutWarnings) {
    static constexpr int kColourType[5] = {-1, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                           PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    unsigned seed = 1;
    for (const PageCase& c : kPageCases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                                  std::to_string(c.channels) + " level " + std::to_string(c.level);
        const std::vector<std::uint8_t> pixels =
                PagePixels(c.width, c.height, c.channels, c.fill, seed++);
        const std::vector<std::uint8_t> png =
                AtlasData::EncodePage(pixels.data(), c.width, c.height, c.channels, c.level);
        ASSERT_FALSE(png.empty()) << label;
        const DecodedPng decoded = DecodeWithLibpng(png);
        ASSERT_EQ(decoded.error, "") << label;
        EXPECT_TRUE(decoded.warnings.empty()) << label << ": " << decoded.warnings.front();
        EXPECT_EQ(decoded.width, c.width) << label;
        EXPECT_EQ(decoded.height, c.height) << label;
        EXPECT_EQ(decoded.bitDepth, 8) << label;
        EXPECT_EQ(decoded.colourType, kColourType[c.channels]) << label;
        // Stored top row first, as any viewer of the PNG shows it, and marked so.
        EXPECT_TRUE(decoded.rows == pixels) << label;
        AtlasData::Image image;
        image.data = png;
        EXPECT_TRUE(AtlasData::StoresRowsTopDown(image)) << label;
        // However many threads encode it, a page gives the same file.
        EXPECT_TRUE(AtlasData::EncodePage(pixels.data(), c.width, c.height, c.channels, c.level) ==
                    png)
                << label;
    }
}

TEST(AtlasDataEncodePage, RefusesPagesWithoutPixelsOrWithOtherChannelCounts) {
    const std::uint8_t pixels[16] = {};
    EXPECT_TRUE(AtlasData::EncodePage(nullptr, 2, 2, 1).empty());
    EXPECT_TRUE(AtlasData::EncodePage(pixels, 0, 2, 1).empty());
    EXPECT_TRUE(AtlasData::EncodePage(pixels, 2, 0, 1).empty());
    EXPECT_TRUE(AtlasData::EncodePage(pixels, 2, 2, 0).empty());
    EXPECT_TRUE(AtlasData::EncodePage(pixels, 2, 2, 5).empty());
}

} // namespace

namespace {

// The PNG without the chunk of the type: the page as files written before the row order marker.
std::vector<std::uint8_t> WithoutChunk(const std::vector<std::uint8_t>& png, const char* type) {
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 8);
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t(png[at]) << 24) | (std::size_t(png[at + 1]) << 16) |
                                   (std::size_t(png[at + 2]) << 8) | std::size_t(png[at + 3]);
        if (std::memcmp(png.data() + at + 4, type, 4) != 0)
            out.insert(out.end(), png.begin() + at, png.begin() + at + 12 + length);
        at += 12 + length;
    }
    return out;
}

} // namespace

// Pages written before the marker stored the page's last row first; they still come out top row
// first, and so do marked pages, whatever the decoder.
TEST(AtlasDataEncodePage, EarlierBottomUpPagesAndMarkedPagesBothReadTopRowFirst) {
    const std::size_t width = 37, height = 21, channels = 2;
    const std::vector<std::uint8_t> pixels =
            PagePixels(width, height, channels, PageFill::Mixed, 7);
    std::vector<std::uint8_t> turned = pixels;
    AtlasData::FlipRows(turned.data(), width, height, channels);

    AtlasData::Image marked, earlier;
    marked.data = AtlasData::EncodePage(pixels.data(), width, height, channels);
    earlier.data =
            WithoutChunk(AtlasData::EncodePage(turned.data(), width, height, channels), "tEXt");
    ASSERT_LT(earlier.data.size(), marked.data.size());
    EXPECT_TRUE(AtlasData::StoresRowsTopDown(marked));
    EXPECT_FALSE(AtlasData::StoresRowsTopDown(earlier));
    for (AtlasData::Image* image : {&marked, &earlier}) {
        const DecodedPng decoded = DecodeWithLibpng(image->data);
        ASSERT_EQ(decoded.error, "");
        std::vector<std::uint8_t> rows = decoded.rows;
        AtlasData::RowsTopFirst(*image, rows.data(), width, height, channels);
        EXPECT_TRUE(rows == pixels) << (image == &marked ? "marked" : "earlier");
    }

    // What is no PNG, ends inside a chunk or holds another text is no marked page.
    const std::vector<std::vector<std::uint8_t>> unmarked = {
            {},
            std::vector<std::uint8_t>(marked.data.begin(), marked.data.begin() + 40),
            std::vector<std::uint8_t>(marked.data.begin() + 1, marked.data.end()),
    };
    for (const auto& bytes : unmarked) {
        AtlasData::Image image;
        image.data = bytes;
        EXPECT_FALSE(AtlasData::StoresRowsTopDown(image)) << bytes.size() << " bytes";
    }
    AtlasData::Image other = marked;
    const auto text = std::search(other.data.begin(), other.data.end(), "top-down", "top-down" + 8);
    ASSERT_NE(text, other.data.end());
    *text = 'T';
    EXPECT_FALSE(AtlasData::StoresRowsTopDown(other)) << "another text";
}
