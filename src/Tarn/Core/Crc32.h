#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>

namespace Tarn {

/**
 * CRC-32 as zlib's crc32 and IEEE 802.3 compute it (reflected polynomial 0xEDB88320, register
 * starting as the complement of the seed, result complemented), continued from a seed: hashing
 * two buffers in turn equals hashing their concatenation. Start with a seed of 0. A null buffer
 * or a length of 0 returns the seed unchanged. Safe from any thread.
 */
std::uint32_t computeCrc32(std::uint32_t seed, const void* bytes, std::size_t length);

namespace Impl {
/// table[0]: the CRC of every byte value; table[k]: of a byte followed by k zero bytes.
struct Crc32Slices {
    std::uint32_t table[8][256];
};
extern const Crc32Slices kCrc32Slices;
} // namespace Impl

/// computeCrc32 over the four bytes of a 32-bit value as this (little-endian) processor stores
/// it, inline for loops that hash ids and counters one by one.
inline std::uint32_t computeCrc32Word(std::uint32_t seed, std::uint32_t word) noexcept {
    static_assert(std::endian::native == std::endian::little);
    const auto& t = Impl::kCrc32Slices.table;
    const std::uint32_t crc = ~seed ^ word;
    return ~(t[3][crc & 0xFFu] ^ t[2][(crc >> 8) & 0xFFu] ^ t[1][(crc >> 16) & 0xFFu] ^
             t[0][crc >> 24]);
}

/// computeCrc32 over the eight bytes of two 32-bit values stored one after the other, inline:
/// computeCrc32Word(computeCrc32Word(seed, first), second) in one step, so that a chain of
/// such steps waits for one table lookup per pair instead of two.
inline std::uint32_t computeCrc32Words(std::uint32_t seed, std::uint32_t first,
                                       std::uint32_t second) noexcept {
    static_assert(std::endian::native == std::endian::little);
    const auto& t = Impl::kCrc32Slices.table;
    const std::uint32_t crc = ~seed ^ first;
    // The second value's lookups do not wait for the seed.
    const std::uint32_t tail = t[3][second & 0xFFu] ^ t[2][(second >> 8) & 0xFFu] ^
                               t[1][(second >> 16) & 0xFFu] ^ t[0][second >> 24];
    return ~(t[7][crc & 0xFFu] ^ t[6][(crc >> 8) & 0xFFu] ^ t[5][(crc >> 16) & 0xFFu] ^
             t[4][crc >> 24] ^ tail);
}

/// Prepares computeCrc32 (chooses the fastest routine for this processor). It runs once, on the
/// first use of computeCrc32; calling it again does nothing.
void initCrc32Tables();

/**
 * The checksum of a file's content: the CRC-32 of its bytes, read in 4096-byte blocks until the
 * end of the file or until the first block boundary at or after maxBytes (so a maximum of 1 still
 * covers the first block). Returns 0 when the path does not name a readable regular file, when it
 * cannot be opened or read, and for an empty file; callers treat 0 as "no checksum".
 */
std::uint32_t
ComputeFileChecksum(const std::filesystem::path& path,
                    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

namespace Impl {

/// One CRC-32 routine (same results as computeCrc32, for a non-null buffer).
struct Crc32Routine {
    const char* name;
    std::uint32_t (*compute)(std::uint32_t seed, const void* bytes, std::size_t length);
};

/// Every routine this processor can run, the one computeCrc32 uses last; for tests and
/// benchmarks.
std::span<const Crc32Routine> availableCrc32Routines();

} // namespace Impl

} // namespace Tarn
