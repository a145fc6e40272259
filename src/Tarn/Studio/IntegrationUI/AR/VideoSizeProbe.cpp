#include "Tarn/Studio/IntegrationUI/AR/VideoSizeProbe.h"

#include <array>
#include <cstring>
#include <fstream>

#include "Tarn/Core/Logger.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kTrackHeaderBytes = 84;  // version-0 "tkhd" body
constexpr std::uint64_t kSampleTableBytes = 316; // read after the "stsd" header

std::uint32_t ReadBig32(const unsigned char* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

std::uint16_t ReadBig16(const unsigned char* bytes) {
    return std::uint16_t((std::uint32_t(bytes[0]) << 8) | std::uint32_t(bytes[1]));
}

/// A byte range of the file: where a level's boxes begin and where they must end.
struct Range {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

class BoxReader {
public:
    explicit BoxReader(const std::string& path) : mFile(path, std::ios::binary) {
        if (mFile) {
            mFile.seekg(0, std::ios::end);
            const std::streamoff length = mFile.tellg();
            mLength = length > 0 ? std::uint64_t(length) : 0;
        }
    }

    bool isOpen() const { return static_cast<bool>(mFile); }
    Range file() const { return {0, mLength}; }

    /**
     * The body of the first box of the type among the boxes of the range; false when the walk
     * ends first (size 0, a size that does not fit what is left, a failed read).
     */
    bool find(const Range& level, const char type[4], Range& body) {
        std::uint64_t at = level.begin;
        while (level.end - at >= kHeaderSize) {
            unsigned char header[kHeaderSize];
            if (!read(at, header, kHeaderSize)) return false;
            std::uint64_t size = ReadBig32(header);
            if (size == 0) return false;
            if (size == 1) size = kHeaderSize; // the 64-bit size that follows is not read
            if (size < kHeaderSize || size > level.end - at) return false;
            if (std::memcmp(header + 4, type, 4) == 0) {
                body = {at + kHeaderSize, at + size};
                return true;
            }
            at += size;
        }
        return false;
    }

    /// Reads `count` bytes at the offset; false unless all of them lie inside the file.
    bool read(std::uint64_t offset, unsigned char* bytes, std::uint64_t count) {
        if (offset > mLength || count > mLength - offset) return false;
        mFile.clear();
        mFile.seekg(std::streamoff(offset));
        mFile.read(reinterpret_cast<char*>(bytes), std::streamsize(count));
        return mFile.gcount() == std::streamsize(count);
    }

private:
    std::ifstream mFile;
    std::uint64_t mLength = 0;
};

bool SizeFromTrackHeader(BoxReader& reader, const Range& track, VideoSize& size) {
    Range header;
    if (!reader.find(track, "tkhd", header) || header.end - header.begin < kTrackHeaderBytes) {
        return false;
    }
    std::array<unsigned char, kTrackHeaderBytes> bytes{};
    if (!reader.read(header.begin, bytes.data(), bytes.size())) return false;
    const std::uint32_t width = ReadBig32(bytes.data() + 76) >> 16;
    const std::uint32_t height = ReadBig32(bytes.data() + 80) >> 16;
    if (width == 0 || height == 0) return false;
    size = {width, height};
    return true;
}

bool SizeFromSampleDescription(BoxReader& reader, const Range& track, VideoSize& size) {
    Range media, info, table, description;
    if (!reader.find(track, "mdia", media) || !reader.find(media, "minf", info) ||
        !reader.find(info, "stbl", table) || !reader.find(table, "stsd", description)) {
        return false;
    }
    std::array<unsigned char, kSampleTableBytes> bytes{};
    // The width and height must come from the box itself, whatever the read spans.
    if (description.end - description.begin < 44 ||
        !reader.read(description.begin, bytes.data(), bytes.size())) {
        return false;
    }
    size = {ReadBig16(bytes.data() + 40), ReadBig16(bytes.data() + 42)};
    return true;
}

} // namespace

bool ProbeVideoSize(const std::string& path, VideoSize& size) {
    BoxReader reader(path);
    if (!reader.isOpen()) {
        Logger::Instance().Log(LogLevel::Warning, "ProbeVideoSize() -> cannot open {}", path);
        return false;
    }
    Range movie, track;
    if (!reader.find(reader.file(), "moov", movie) || !reader.find(movie, "trak", track)) {
        Logger::Instance().Log(LogLevel::Warning, "ProbeVideoSize() -> no movie track in {}", path);
        return false;
    }
    if (SizeFromTrackHeader(reader, track, size) ||
        SizeFromSampleDescription(reader, track, size)) {
        return true;
    }
    Logger::Instance().Log(LogLevel::Warning, "ProbeVideoSize() -> no pixel size in {}", path);
    return false;
}

} // namespace Tarn::Studio::IntegrationUI
