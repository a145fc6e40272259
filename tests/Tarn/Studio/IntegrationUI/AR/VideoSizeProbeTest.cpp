// The pixel size of MP4 files made with ffmpeg, and files that end early or carry crafted box
// sizes: the probe fails without reading outside the file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Studio/IntegrationUI/ProjectFile/FreshFolder.h"
#include "Tarn/Studio/IntegrationUI/AR/VideoSizeProbe.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadBytes;
using Testing::WriteBytes;

// Builds the path of a file in the "ar" folder of the test data, whose root the build hands in
// through the TESSARY_TEST_DATA_DIR macro.
fs::path Fixture(const char* name) { return fs::path(TESSARY_TEST_DATA_DIR) / "ar" / name; }

/// The offset of the first box of the type (its size field), or npos.
std::size_t BoxAt(const std::string& bytes, const char* type) {
    // A plain search of the raw bytes: the first place where the four characters occur counts,
    // without walking the box tree.
    const std::size_t at = bytes.find(type);
    // The size field is the four bytes before the type. npos is handed on unchanged, since npos -
    // 4 would pass the callers' checks against npos.
    return at == std::string::npos ? at : at - 4;
}

// Four bytes, highest first, as MP4 stores box sizes: 48 gives 00 00 00 30. The braces build the
// string from single characters, so zero bytes stay in it.
std::string Big32(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

TEST(VideoSizeProbeTest, ReadsTheSizeOfTheFirstTrack) {
    const struct {
        const char* file;
        VideoSize size;
    } cases[] = {
            {"video_320x180.mp4", {320, 180}},
            // Stacked colour and alpha: the file's size, the item halves the height.
            {"alpha_mask_64x128.mp4", {64, 128}},
            // The audio track comes first: its header has no size, so its sample entry gives
            // whatever lies at the video fields' place (the sample rate, 44100, and 0).
            {"audio_first_96x64.mp4", {44100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        VideoSize size;
        ASSERT_TRUE(ProbeVideoSize(Fixture(c.file).string(), size));
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
    }
}

TEST(VideoSizeProbeTest, FallsBackToTheSampleDescription) {
    Testing::FreshFolder folder;
    std::string bytes = ReadBytes(Fixture("video_320x180.mp4"));
    const std::size_t header = BoxAt(bytes, "tkhd");
    ASSERT_NE(header, std::string::npos);
    // 8 skips the box's size and type; 76 bytes further, in a version 0 header, lie width and
    // height, four bytes each. Zeros of equal length keep every box size and later offset valid.
    bytes.replace(header + 8 + 76, 8, std::string(8, '\0'));
    WriteBytes(folder / "no_header_size.mp4", bytes);
    VideoSize size;
    ASSERT_TRUE(ProbeVideoSize((folder / "no_header_size.mp4").string(), size));
    EXPECT_EQ(size.width, 320u);
    EXPECT_EQ(size.height, 180u);
}

TEST(VideoSizeProbeTest, TruncatedFilesFailUntilTheMovieBoxIsWhole) {
    Testing::FreshFolder folder;
    const std::string bytes = ReadBytes(Fixture("video_320x180.mp4"));
    const std::size_t movie = BoxAt(bytes, "moov");
    ASSERT_NE(movie, std::string::npos);
    // Only the low two bytes of the big-endian size are read, which holds while the movie box is
    // under 65536 bytes: 03 20 gives 3 * 256 + 32 = 800. The casts keep bytes above 127 from
    // turning negative where char is signed.
    const std::size_t movieEnd =
            movie + std::uint8_t(bytes[movie + 2]) * 256u + std::uint8_t(bytes[movie + 3]);
    const fs::path path = folder / "cut.mp4";
    // Each prefix is tried, from the empty file to the whole one. The first that may succeed ends
    // exactly at the movie box's last byte.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        WriteBytes(path, bytes.substr(0, length));
        VideoSize size;
        EXPECT_EQ(ProbeVideoSize(path.string(), size), length >= movieEnd) << length;
    }
}

TEST(VideoSizeProbeTest, CraftedBoxSizesFailCleanly) {
    Testing::FreshFolder folder;
    const std::string bytes = ReadBytes(Fixture("video_320x180.mp4"));
    const std::size_t track = BoxAt(bytes, "trak");
    const std::size_t header = BoxAt(bytes, "tkhd");
    const std::size_t description = BoxAt(bytes, "stsd");
    ASSERT_NE(description, std::string::npos);
    // Patches a fresh copy, so each case differs from the good file in one size field while its
    // length stays the same.
    auto withSize = [&bytes](std::size_t at, std::uint32_t size) {
        std::string copy = bytes;
        copy.replace(at, 4, Big32(size));
        return copy;
    };
    // With the size in the track header intact, the probe would have no need of the sample
    // description, and the case that shortens it would prove nothing.
    std::string noHeaderSize = bytes;
    noHeaderSize.replace(header + 8 + 76, 8, std::string(8, '\0'));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
            {"first box of size 0", withSize(0, 0)},
            {"box smaller than its header", withSize(0, 4)},
            {"box larger than the file", withSize(0, 0xFFFFFFF0u)},
            {"track larger than the movie", withSize(track, 0x7FFFFFFFu)},
            {"track header shorter than its fields", withSize(header, 8 + 40)},
            {"sample description too short for its entry",
             [&] {
                 std::string copy = noHeaderSize;
                 // 24 bytes: 8 of box header, 8 of version, flags and entry count, and 8 left for
                 // the entry, which hold just its own size and type and no picture fields.
                 copy.replace(description, 4, Big32(8 + 16));
                 return copy;
             }()},
            {"not a media file", std::string("just text, no boxes at all")},
            {"empty file", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder / "crafted.mp4", c.bytes);
        // Start values no case could yield by accident: a failed probe must leave the caller's
        // size as it was.
        VideoSize size{7, 9};
        EXPECT_FALSE(ProbeVideoSize((folder / "crafted.mp4").string(), size));
        EXPECT_EQ(size.width, 7u);
        EXPECT_EQ(size.height, 9u);
    }
    VideoSize size;
    EXPECT_FALSE(ProbeVideoSize((folder / "missing.mp4").string(), size));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
