#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarn {

/**
 * A checked reader of the KTX 1.1 container: the header, the key/value entries and, per mip
 * level, the image of every face, each padded to 4 bytes as the format lays them out. Every
 * size the file declares is checked against the bytes before anything is taken from them, so
 * that what the reader hands on (pointers into the caller's bytes) is always inside them.
 *
 * Only what the texture loader shows is accepted: little-endian files, 2D textures and cube
 * maps (no arrays, no 3D textures), sides of 1 to MAX_DIMENSION pixels, and no more levels than
 * the largest side allows. Whether a level's image is large enough for its pixel format is the
 * loader's question (it knows the formats); the reader only says how large it is.
 */
class KtxContainer {
public:
    /// Largest side of a level-0 image.
    static constexpr std::uint32_t MAX_DIMENSION = 16384;

    /// The header fields after the 12-byte identifier, in file order.
    struct Header {
        std::uint32_t endianness = 0;
        std::uint32_t glType = 0;
        std::uint32_t glTypeSize = 0;
        std::uint32_t glFormat = 0;
        std::uint32_t glInternalFormat = 0;
        std::uint32_t glBaseInternalFormat = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t depth = 0;
        std::uint32_t arrayElements = 0;
        std::uint32_t faces = 0;
        std::uint32_t levels = 0;
        std::uint32_t keyValueBytes = 0;
    };

    /// One key/value entry: the key up to its NUL, the value as stored after it (its own
    /// terminating NUL, when it has one, included).
    struct Entry {
        std::string key;
        std::string value;
    };

    /// One mip level: the size of each face's image and where each face's bytes begin (inside
    /// the bytes given to read; `faces` entries are set).
    struct Level {
        std::uint32_t imageSize = 0;
        const std::uint8_t* faces[6] = {};
    };

    /// Reads the container; false, with the reason in `why` when given, when the bytes are not
    /// a complete container within the limits. The levels point into `data`, which must outlive
    /// their use.
    bool read(const void* data, std::size_t size, std::string* why = nullptr);

    const Header& header() const noexcept { return mHeader; }
    const std::vector<Entry>& entries() const noexcept { return mEntries; }
    /// The levels stored: one when the header's level count is 0.
    const std::vector<Level>& levels() const noexcept { return mLevels; }
    /// Whether the file asks for its mip levels to be made from the first (a level count of 0).
    bool generatesMipmaps() const noexcept { return mHeader.levels == 0 && !mLevels.empty(); }
    bool isCubemap() const noexcept { return mHeader.faces == 6; }
    /// Compressed formats have no pixel format of their own (glFormat 0).
    bool isCompressed() const noexcept { return mHeader.glFormat == 0; }
    /// The text of entry `key` up to its first NUL into `out`; false when there is no such
    /// entry.
    bool text(const char* key, std::string& out) const;

    /// Width or height of `level` for a level-0 side: halved per level, at least 1.
    static std::uint32_t side(std::uint32_t levelZero, std::uint32_t level) noexcept;

private:
    Header mHeader;
    std::vector<Entry> mEntries;
    std::vector<Level> mLevels;
};

} // namespace Tarn
