// Pictures from outside the program: PNG and JPEG decoded by the system's libraries, the channel
// counts callers ask for, and damaged streams that must be refused without harm.

#include "Tarn/Resource/ImageDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Tarn::ImageDecoder;

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/resources/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageDecoder, GivesTheChannelsTheCallerAsksFor) {
    struct Case {
        const char* file;
        int wanted;
        int width, height, channels;
        std::array<int, 4> first; // the first pixel, -1 past its channels
    };
    const Case cases[] = {
            {"grey_alpha.png", 0, 4, 2, 2, {0x40, 0x80, -1, -1}},
            {"grey_alpha.png", 4, 4, 2, 4, {0x40, 0x40, 0x40, 0x80}},
            {"grey_alpha.png", 3, 4, 2, 3, {0x40, 0x40, 0x40, -1}},
            {"red_green.png", 0, 8, 8, 4, {255, 0, 0, 255}},
            {"red_green.png", 3, 8, 8, 3, {255, 0, 0, -1}},
            {"red_green.png", 1, 8, 8, 1, {76, -1, -1, -1}},
            {"rgb16.png", 0, 2, 2, 3, {255, 0, 0, -1}}, // 16-bit samples to 8
            {"rgb16.png", 4, 2, 2, 4, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.wanted));
        const std::vector<std::uint8_t> bytes = ReadFixture(c.file);
        ImageDecoder::Image image;
        ASSERT_TRUE(ImageDecoder::decode(bytes.data(), bytes.size(), image, c.wanted));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        ASSERT_EQ(image.channels, c.channels);
        for (int i = 0; i < c.channels; ++i) EXPECT_EQ(image.pixels[i], c.first[i]) << i;
        ImageDecoder::release(image.pixels);

        ImageDecoder::Image header;
        ASSERT_TRUE(ImageDecoder::info(bytes.data(), bytes.size(), header));
        EXPECT_EQ(header.pixels, nullptr);
        EXPECT_EQ(header.width, c.width);
    }
}

TEST(ImageDecoder, JpegDecodesToItsColour) {
    // #2060C0, 16 x 16, as RGB and as CMYK.
    for (const char* file : {"blue.jpg", "cmyk.jpg"}) {
        for (const int wanted : {0, 3, 4}) {
            SCOPED_TRACE(std::string(file) + " as " + std::to_string(wanted));
            const std::vector<std::uint8_t> bytes = ReadFixture(file);
            ImageDecoder::Image image;
            ASSERT_TRUE(ImageDecoder::decode(bytes.data(), bytes.size(), image, wanted));
            EXPECT_EQ(image.width, 16);
            EXPECT_EQ(image.height, 16);
            EXPECT_EQ(image.channels, wanted == 0 ? 3 : wanted);
            const std::uint8_t* centre = image.pixels + (8 * 16 + 8) * image.channels;
            EXPECT_NEAR(centre[0], 0x20, 4);
            EXPECT_NEAR(centre[1], 0x60, 4);
            EXPECT_NEAR(centre[2], 0xC0, 4);
            if (wanted == 4) {
                EXPECT_EQ(centre[3], 255);
            }
            ImageDecoder::release(image.pixels);
        }
    }
    const std::string path = std::string(TESSARY_TEST_DATA_DIR) + "/resources/blue.jpg";
    ImageDecoder::Image file;
    ASSERT_TRUE(ImageDecoder::decodeFile(path, file, 4));
    EXPECT_EQ(file.channels, 4);
    ImageDecoder::release(file.pixels);
}

TEST(ImageDecoder, DamagedStreamsAreRefused) {
    const std::vector<std::uint8_t> jpeg = ReadFixture("blue.jpg");
    const std::vector<std::uint8_t> png = ReadFixture("red_green.png");
    // The scan cut after its first byte of data and the end marker written after it.
    std::size_t scan = 0;
    while (scan + 3 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;
    ASSERT_LT(scan + 3, jpeg.size());
    const std::size_t scanData = scan + 2 + ((std::size_t(jpeg[scan + 2]) << 8) | jpeg[scan + 3]);
    ASSERT_LT(scanData + 1, jpeg.size() - 2);
    std::vector<std::uint8_t> jpegEndedEarly(jpeg.begin(), jpeg.begin() + scanData + 1);
    jpegEndedEarly.insert(jpegEndedEarly.end(), {0xFF, 0xD9});
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
            // A Huffman table whose code counts add up to more than the 256 values it holds
            // made the previous decoder write past its tables.
            {"dht_overflow.jpg", ReadFixture("dht_overflow.jpg")},
            {"jpeg cut in its scan", {jpeg.begin(), jpeg.end() - 40}},
            {"jpeg scan ending at the end marker", jpegEndedEarly},
            // 112 bytes that claim 16129 x 14851 pixels, their scan a few bytes before the end
            // marker: decoded to grey in full before, for seconds and over a gigabyte.
            {"huge_claim.jpg", ReadFixture("huge_claim.jpg")},
            {"jpeg header only", {jpeg.begin(), jpeg.begin() + 160}},
            {"truncated.png", ReadFixture("truncated.png")},
            {"png signature only", {png.begin(), png.begin() + 8}},
            {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        ImageDecoder::Image image;
        EXPECT_FALSE(ImageDecoder::decode(c.bytes.data(), c.bytes.size(), image, 4));
        EXPECT_EQ(image.pixels, nullptr);
    }
    ImageDecoder::Image image;
    EXPECT_FALSE(ImageDecoder::decode(png.data(), png.size(), image, 5)); // no such count
    EXPECT_FALSE(ImageDecoder::decodeFile("/nonexistent/x.png", image));
}

// A JPEG of a picture given by a function of (x, y, channel), written by the system's library:
// Huffman or arithmetic coded, sequential or progressive.
template <typename Sample> std::vector<std::uint8_t>
EncodeJpeg(int width, int height, int channels, bool arithmetic, bool progressive, Sample sample) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = channels;
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(channels));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c)
                row[std::size_t(x * channels + c)] = JSAMPLE(sample(x, int(info.next_scanline), c));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return bytes;
}

// The frame header's height and width set to a claim of its own.
void ClaimSize(std::vector<std::uint8_t>& jpeg, int width, int height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const std::uint8_t m = jpeg[i + 1];
        // SOF0 to SOF15, apart from the Huffman and arithmetic table markers (C4, C8, CC).
        if (jpeg[i] != 0xFF || (m & 0xF0) != 0xC0 || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        jpeg[i + 5] = std::uint8_t(height >> 8);
        jpeg[i + 6] = std::uint8_t(height & 0xFF);
        jpeg[i + 7] = std::uint8_t(width >> 8);
        jpeg[i + 8] = std::uint8_t(width & 0xFF);
        return;
    }
    ADD_FAILURE() << "no frame header";
}

// A few kilobytes of a small picture that claim 6000 x 5000 pixels: an arithmetic-coded scan
// runs into codes it cannot decode, which the library answered by decoding nothing more and
// leaving the rest grey (the picture was given as decoded); a Huffman-coded progressive one had
// its whole picture's coefficients allocated and cleared before its scan ran out. Arithmetic
// coding spends almost nothing on a flat picture, so a large one of a few hundred bytes is sound
// and decodes.
TEST(ImageDecoder, ClaimsTheScanCannotMeetAreRefused) {
    const auto texture = [](int x, int y, int c) { return (x * 7 + y * 13 + c * 50) & 0xFF; };
    const auto flat = [](int, int, int c) { return 90 + c * 40; };
    struct Case {
        const char* name;
        int channels;
        bool arithmetic, progressive;
        bool claim; // the frame header made to claim 6000 x 5000
        bool decodes;
    };
    const Case cases[] = {
            {"arithmetic, sequential, grey", 1, true, false, true, false},
            {"arithmetic, progressive, colour", 3, true, true, true, false},
            {"Huffman, sequential, colour", 3, false, false, true, false},
            {"Huffman, progressive, colour", 3, false, true, true, false},
            {"arithmetic, progressive, colour, unchanged", 3, true, true, false, true},
            {"Huffman, progressive, grey, unchanged", 1, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> jpeg =
                EncodeJpeg(64, 64, c.channels, c.arithmetic, c.progressive, texture);
        if (c.claim) ClaimSize(jpeg, 6000, 5000);
        ImageDecoder::Image image;
        EXPECT_EQ(ImageDecoder::decode(jpeg.data(), jpeg.size(), image, 4), c.decodes);
        if (!c.decodes) {
            EXPECT_EQ(image.pixels, nullptr);
            continue;
        }
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 64);
        EXPECT_NEAR(image.pixels[(8 * 64 + 8) * 4], texture(8, 8, 0), 24);
        ImageDecoder::release(image.pixels);
    }
    // A claim beyond the bits a Huffman-coded scan holds is refused from the header.
    std::vector<std::uint8_t> huffman = EncodeJpeg(64, 64, 3, false, true, texture);
    ClaimSize(huffman, 6000, 5000);
    ImageDecoder::Image header;
    EXPECT_FALSE(ImageDecoder::info(huffman.data(), huffman.size(), header));

    const std::vector<std::uint8_t> large = EncodeJpeg(2048, 1536, 3, true, false, flat);
    ASSERT_LT(large.size(), 1024u);
    ImageDecoder::Image image;
    ASSERT_TRUE(ImageDecoder::decode(large.data(), large.size(), image, 3));
    EXPECT_EQ(image.width, 2048);
    EXPECT_EQ(image.height, 1536);
    const std::uint8_t* corner = image.pixels + (std::size_t(1535) * 2048 + 2047) * 3;
    EXPECT_NEAR(corner[0], 90, 2);
    EXPECT_NEAR(corner[2], 170, 2);
    ImageDecoder::release(image.pixels);
}

// The pixels libjpeg itself decodes from a JPEG, in the file's own channels, without smoothing
// the blocks of a progressive picture whose scans leave coefficients unknown.
std::vector<std::uint8_t> DecodeWithTheLibrary(const std::vector<std::uint8_t>& jpeg) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t(info.output_width) * std::size_t(info.output_components);
    std::vector<std::uint8_t> pixels(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW target = pixels.data() + std::size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &target, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// A memory figure of this process in kB as the kernel keeps it: "VmRSS:" what it holds now,
// "VmHWM:" the most it has held at once since the count was last set back.
long MemoryKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return -1;
}

// The file up to the start of its scan `kept` (counted from 0), ended there.
std::vector<std::uint8_t> FirstScans(const std::vector<std::uint8_t>& jpeg, int kept) {
    int scans = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA || scans++ < kept) continue;
        std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(i));
        cut.insert(cut.end(), {0xFF, 0xD9});
        return cut;
    }
    ADD_FAILURE() << "fewer than " << kept + 1 << " scans";
    return jpeg;
}

// An arithmetic-coded progressive picture keeps its coefficients packed between scans: every
// coefficient comes back as libjpeg's own store gives it, for pictures whose blocks hold one
// coefficient up to all 64, rows and columns of part blocks, and pictures whose file ends after
// a few of their scans (libjpeg smoothed their blocks with rows it did not ask for, which the
// packed store answered with memory past its table of rows: the fuzzer found a crash).
TEST(ImageDecoder, ArithmeticCodedPicturesDecodeAsTheLibraryDecodesThem) {
    std::mt19937 random(112);
    std::vector<std::uint8_t> noise(std::size_t(1) << 16);
    for (std::uint8_t& n : noise) n = std::uint8_t(random());
    const auto noisy = [&](int x, int y, int c) {
        return noise[(std::size_t(y) * 331 + std::size_t(x) * 3 + std::size_t(c)) & 0xFFFF];
    };
    const auto smooth = [](int x, int y, int c) { return (x * 3 + y * 2 + c * 60) / 4 & 0xFF; };
    struct Case {
        int width, height, channels;
        bool progressive, detailed;
        int scans; // the scans kept, 0 for all
    };
    const Case cases[] = {
            {333, 211, 3, true, true, 0},  {333, 211, 3, true, false, 0},
            {333, 211, 1, true, true, 0},  {1000, 40, 3, true, false, 0},
            {17, 9, 1, true, true, 0},     {1, 1, 3, true, false, 0},
            {333, 211, 3, false, true, 0}, {96, 512, 1, true, false, 0},
            {333, 211, 3, true, true, 4},  {333, 211, 1, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                     std::to_string(c.channels) + (c.progressive ? " progressive" : " sequential") +
                     (c.detailed ? ", noise" : ", gradient") +
                     (c.scans ? ", " + std::to_string(c.scans) + " scans" : ""));
        std::vector<std::uint8_t> jpeg =
                c.detailed ? EncodeJpeg(c.width, c.height, c.channels, true, c.progressive, noisy)
                           : EncodeJpeg(c.width, c.height, c.channels, true, c.progressive, smooth);
        if (c.scans > 0) jpeg = FirstScans(jpeg, c.scans);
        const std::vector<std::uint8_t> expected = DecodeWithTheLibrary(jpeg);
        ImageDecoder::Image image;
        ASSERT_TRUE(ImageDecoder::decode(jpeg.data(), jpeg.size(), image));
        ASSERT_EQ(image.size(), expected.size());
        EXPECT_EQ(std::vector<std::uint8_t>(image.pixels, image.pixels + image.size()), expected);
        ImageDecoder::release(image.pixels);
    }
}

// 12 kB of a flat arithmetic-coded progressive picture of 2048 x 2048 pixels that claim 16000 x
// 15000 decode as a flat picture of that size until their last scan, cut short: the library's own
// store of the whole picture's coefficients, about 700 MB, was allocated and filled before the
// cut was met. Packed, the coefficients of a flat picture take a few bytes a block, and a sound
// flat picture of that kind still decodes.
TEST(ImageDecoder, ArithmeticCodedClaimsAreRefusedWithoutTheirFullStore) {
    const auto flat = [](int, int, int c) { return 90 + c * 40; };
    const std::vector<std::uint8_t> sound = EncodeJpeg(2048, 2048, 3, true, true, flat);
    ASSERT_LT(sound.size(), 16u * 1024u);
    ImageDecoder::Image image;
    ASSERT_TRUE(ImageDecoder::decode(sound.data(), sound.size(), image, 3));
    EXPECT_EQ(image.width, 2048);
    EXPECT_EQ(image.height, 2048);
    for (const std::size_t at : {std::size_t(0), std::size_t(2048) * 2048 - 1}) {
        EXPECT_NEAR(image.pixels[at * 3], 90, 3) << at;
        EXPECT_NEAR(image.pixels[at * 3 + 2], 170, 3) << at;
    }
    ImageDecoder::release(image.pixels);

    std::vector<std::uint8_t> claim = sound;
    ClaimSize(claim, 16000, 15000);
    // The end marker gone: the last scan runs into the end of the file.
    claim.pop_back();
    claim.pop_back();
    // The whole picture's coefficients in the library's own store: 64 16-bit values a block,
    // the two colour channels at half the size.
    const long fullStoreKb = long(16000 / 8) * (15000 / 8) * 3 / 2 * 128 / 1024;
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak set back to what is held now
    const long before = MemoryKb("VmRSS:");
    ASSERT_LT(MemoryKb("VmHWM:") - before, 4096) << "the peak of the process cannot be set back";
    ImageDecoder::Image refused;
    EXPECT_FALSE(ImageDecoder::decode(claim.data(), claim.size(), refused, 4));
    EXPECT_EQ(refused.pixels, nullptr);
    const long grown = MemoryKb("VmHWM:") - before;
    EXPECT_LT(grown, fullStoreKb / 8)
            << "held " << grown << " kB at most, the store takes " << fullStoreKb << " kB";
}

} // namespace
