/*
 * Parses a KTX 1.1 file held in memory into a header, key/value strings and per-level face
 * pointers, without copying image bytes. The read moves front to back with one running offset:
 * header checks first, then the key/value block, then the images, whose level and face counts come
 * from the checked header. Results gather in locals and reach the members only after the last
 * check, so a failed read leaves the container empty.
 */
#include "Tarn/Resource/KtxContainer.h"

#include <algorithm>
#include <cstring>

namespace Tarn {

namespace {

constexpr std::uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                          0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kHeaderSize = 64;
constexpr std::uint32_t kLittleEndian = 0x04030201;

// The copy takes any alignment and keeps the host's byte order, so the endianness field equals
// kLittleEndian only when file and host agree.
std::uint32_t ReadU32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. In 64 bits, a 32-bit size near its maximum
// cannot wrap to a small one.
std::uint64_t Padded4(std::uint64_t size) { return (size + 3) & ~std::uint64_t(3); }

bool Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

} // namespace

std::uint32_t KtxContainer::side(std::uint32_t levelZero, std::uint32_t level) noexcept {
    // Shifting a 32-bit value by 32 or more is undefined, hence the early 1. A side of 5 gives 2
    // at level 1, and at level 3 the shift gives 0, which is raised to 1.
    return level >= 32 ? 1u : std::max<std::uint32_t>(1, levelZero >> level);
}

bool KtxContainer::read(const void* data, std::size_t size, std::string* why) {
    // Cleared before the first check, so that no pointers into an earlier caller's bytes survive a
    // failure.
    mHeader = {};
    mEntries.clear();
    mLevels.clear();
    if (!data || size < kHeaderSize) return Fail(why, "shorter than a header");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (std::memcmp(bytes, kIdentifier, sizeof(kIdentifier)) != 0) {
        return Fail(why, "no KTX 1.1 identifier");
    }
    Header h;
    // The order is the file's order: field i lies at byte 12 + 4 * i, so the last, keyValueBytes,
    // is at 60 and ends exactly at the 64-byte header size.
    std::uint32_t* fields[] = {&h.endianness,
                               &h.glType,
                               &h.glTypeSize,
                               &h.glFormat,
                               &h.glInternalFormat,
                               &h.glBaseInternalFormat,
                               &h.width,
                               &h.height,
                               &h.depth,
                               &h.arrayElements,
                               &h.faces,
                               &h.levels,
                               &h.keyValueBytes};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = ReadU32(bytes + 12 + 4 * i);
    if (h.endianness != kLittleEndian) return Fail(why, "not little-endian");
    if (h.width == 0 || h.height == 0 || h.width > MAX_DIMENSION || h.height > MAX_DIMENSION) {
        return Fail(why, "image size out of range");
    }
    // A depth or array count of 0 passes as well as 1.
    if (h.depth > 1 || h.arrayElements > 1) return Fail(why, "3D or array texture");
    if (h.faces != 1 && h.faces != 6) return Fail(why, "neither 1 nor 6 faces");
    if (h.faces == 6 && h.width != h.height) return Fail(why, "cube map faces not square");
    // Counts the halvings down to 1: a largest side of 300 runs 300, 150, 75, 37, 18, 9, 4, 2, 1,
    // so 9 levels. The limit also bounds the level vector allocated below.
    std::uint32_t maxLevels = 1;
    for (std::uint32_t s = std::max(h.width, h.height); s > 1; s >>= 1) ++maxLevels;
    if (h.levels > maxLevels) return Fail(why, "level count out of range");

    // Key/value entries: a size, the key with its NUL and the value, padding to 4; all inside
    // their block. An entry without the NUL that ends its key has no key.
    std::uint64_t at = kHeaderSize;
    const std::uint64_t keyValueEnd = at + std::uint64_t(h.keyValueBytes);
    if (keyValueEnd > size) return Fail(why, "key/value data beyond the file");
    std::vector<Entry> entries;
    while (at < keyValueEnd) {
        if (at + 4 > keyValueEnd) return Fail(why, "key/value size beyond its block");
        const std::uint64_t length = ReadU32(bytes + at);
        at += 4;
        // The padding counts too, so the offset never passes the end of the block and the loop
        // ends exactly on it.
        if (at + Padded4(length) > keyValueEnd)
            return Fail(why, "key/value entry beyond its block");
        const char* entry = reinterpret_cast<const char*>(bytes + at);
        // The search stops at the entry's declared length; a length of 0 finds no NUL and is
        // refused.
        const char* nul = static_cast<const char*>(std::memchr(entry, 0, std::size_t(length)));
        if (!nul) return Fail(why, "key/value entry without a key");
        // For a length of 6 holding "ab", NUL, "cd", NUL, the key length is 2 and the value takes
        // 6 - 2 - 1 = 3 bytes, its NUL included.
        const std::size_t keyLength = std::size_t(nul - entry);
        entries.push_back({std::string(entry, keyLength),
                           std::string(nul + 1, std::size_t(length) - keyLength - 1)});
        at += Padded4(length);
    }

    // Images: per level a size, then that many bytes padded to 4 for every face. A level count
    // of 0 stores the first level alone and asks for the others to be made from it.
    std::vector<Level> levels(std::max<std::uint32_t>(h.levels, 1));
    for (Level& level : levels) {
        if (at + 4 > size) return Fail(why, "image size beyond the file");
        level.imageSize = ReadU32(bytes + at);
        at += 4;
        for (std::uint32_t face = 0; face < h.faces; ++face) {
            // Only the image itself must fit, so the last one may lack its padding. The offset can
            // then pass the end of the file, which the next size or image check catches.
            if (at + level.imageSize > size) return Fail(why, "image beyond the file");
            level.faces[face] = bytes + at;
            at += Padded4(level.imageSize);
        }
    }
    mHeader = h;
    mEntries = std::move(entries);
    mLevels = std::move(levels);
    return true;
}

// With duplicate keys the first entry wins. When none matches, out keeps what it held.
bool KtxContainer::text(const char* key, std::string& out) const {
    for (const Entry& entry : mEntries) {
        if (entry.key == key) {
            out.assign(entry.value.c_str());
            return true;
        }
    }
    return false;
}

} // namespace Tarn
