#include "Tarn/Core/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Tarn {

namespace {

// zlib's crc32 has the same convention as ours (register = ~seed, result complemented); its
// length parameter is 32 bits wide in crc32 and size_t in crc32_z.
std::uint32_t zlibCrc32(std::uint32_t seed, const void* bytes, std::size_t length) {
    return static_cast<std::uint32_t>(
            crc32_z(seed, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(length)));
}

#if defined(__x86_64__)

// --- Carry-less multiplication folding -----------------------------------------------------
//
// The message is folded 16 bytes at a time: a 128-bit chunk A followed by D bits of message is
// congruent, modulo the CRC polynomial, to A * x^D, and A * x^D mod P is the sum of the chunk's
// two 64-bit halves multiplied by x^(D+32) mod P and x^(D-32) mod P (bit-reflected, as the CRC
// is). Folding keeps 512 bits in four lanes while data lasts, then one lane; the last 128 bits
// and the tail below 16 bytes go through zlib, with the register the folding left behind.

constexpr std::uint64_t kPolynomial = 0x104C11DB7ull; // x^32 + ... + 1, normal bit order

// x^n mod P, reflected into 32 bits and shifted left by one (the carry-less product of two
// reflected 64-bit values comes out one bit lower than the reflected product).
constexpr std::uint64_t foldConstant(int n) {
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) r ^= kPolynomial;
    }
    std::uint64_t reflected = 0;
    for (int i = 0; i < 32; ++i) {
        if (r & (1ull << i)) reflected |= 1ull << (31 - i);
    }
    return reflected << 1;
}

constexpr std::uint64_t kFold512Low = foldConstant(512 + 32);
constexpr std::uint64_t kFold512High = foldConstant(512 - 32);
constexpr std::uint64_t kFold128Low = foldConstant(128 + 32);
constexpr std::uint64_t kFold128High = foldConstant(128 - 32);
static_assert(kFold512Low == 0x154442bd4ull && kFold128High == 0x0ccaa009eull);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i value, __m128i constants,
                                                             __m128i next) {
    __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds four 128-bit lanes into one, then the whole 16-byte blocks left at `p`. The lane left
// holds a 128-bit message congruent to everything folded so far, to be hashed with a zero
// register (zlib's seed 0xFFFFFFFF); the tail below 16 bytes continues from there.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t finishLanes(__m128i x0, __m128i x1,
                                                                   __m128i x2, __m128i x3,
                                                                   const unsigned char* p,
                                                                   std::size_t length) {
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High),
                                         static_cast<long long>(kFold128Low));
    __m128i x = fold(x0, by128, x1);
    x = fold(x, by128, x2);
    x = fold(x, by128, x3);
    while (length >= 16) {
        x = fold(x, by128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        length -= 16;
    }

    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    std::uint32_t crc = zlibCrc32(0xFFFFFFFFu, rest, 16);
    return zlibCrc32(crc, p, length);
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t
clmulCrc32(std::uint32_t seed, const void* bytes, std::size_t length) {
    constexpr std::size_t kMinimum = 64;
    if (length < kMinimum) return zlibCrc32(seed, bytes, length);

    const auto* p = static_cast<const unsigned char*>(bytes);
    auto load = [](const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };

    // The register (the complemented seed) enters as the first 32 bits of the message.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~seed)));
    __m128i x1 = load(p + 16);
    __m128i x2 = load(p + 32);
    __m128i x3 = load(p + 48);
    p += 64;
    length -= 64;

    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512High),
                                         static_cast<long long>(kFold512Low));
    while (length >= 64) {
        x0 = fold(x0, by512, load(p));
        x1 = fold(x1, by512, load(p + 16));
        x2 = fold(x2, by512, load(p + 32));
        x3 = fold(x3, by512, load(p + 48));
        p += 64;
        length -= 64;
    }

    return finishLanes(x0, x1, x2, x3, p, length);
}

// The same folding with 512-bit registers: four registers of four 128-bit lanes take 256 bytes
// per step, then fold into the four 128-bit lanes that the routine above continues from.
// (These helpers pass 512-bit vectors only among themselves, never across the plain ABI.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define TARN_CRC_AVX512 "avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"

constexpr std::uint64_t kFold2048Low = foldConstant(2048 + 32);
constexpr std::uint64_t kFold2048High = foldConstant(2048 - 32);

__attribute__((target(TARN_CRC_AVX512))) inline __m512i fold(__m512i value, __m512i constants,
                                                             __m512i next) {
    __m512i low = _mm512_clmulepi64_epi128(value, constants, 0x00);
    __m512i high = _mm512_clmulepi64_epi128(value, constants, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96); // low ^ high ^ next
}

__attribute__((target(TARN_CRC_AVX512))) inline __m512i loadWide(const unsigned char* at) {
    return _mm512_loadu_si512(at);
}

__attribute__((target(TARN_CRC_AVX512))) std::uint32_t
wideClmulCrc32(std::uint32_t seed, const void* bytes, std::size_t length) {
    constexpr std::size_t kMinimum = 512;
    if (length < kMinimum) return clmulCrc32(seed, bytes, length);

    const auto* p = static_cast<const unsigned char*>(bytes);

    __m512i z0 = _mm512_xor_si512(
            loadWide(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~seed))));
    __m512i z1 = loadWide(p + 64);
    __m512i z2 = loadWide(p + 128);
    __m512i z3 = loadWide(p + 192);
    p += 256;
    length -= 256;

    const auto hi2048 = static_cast<long long>(kFold2048High);
    const auto lo2048 = static_cast<long long>(kFold2048Low);
    const __m512i by2048 =
            _mm512_set_epi64(hi2048, lo2048, hi2048, lo2048, hi2048, lo2048, hi2048, lo2048);
    while (length >= 256) {
        z0 = fold(z0, by2048, loadWide(p));
        z1 = fold(z1, by2048, loadWide(p + 64));
        z2 = fold(z2, by2048, loadWide(p + 128));
        z3 = fold(z3, by2048, loadWide(p + 192));
        p += 256;
        length -= 256;
    }

    const auto hi512 = static_cast<long long>(kFold512High);
    const auto lo512 = static_cast<long long>(kFold512Low);
    const __m512i by512 = _mm512_set_epi64(hi512, lo512, hi512, lo512, hi512, lo512, hi512, lo512);
    __m512i z = fold(z0, by512, z1);
    z = fold(z, by512, z2);
    z = fold(z, by512, z3);
    while (length >= 64) {
        z = fold(z, by512, loadWide(p));
        p += 64;
        length -= 64;
    }

    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, z);
    return finishLanes(lanes[0], lanes[1], lanes[2], lanes[3], p, length);
}
#pragma GCC diagnostic pop

#endif

struct RoutineTable {
    Impl::Crc32Routine routines[3];
    std::size_t count = 0;

    RoutineTable() {
        routines[count++] = {"zlib", &zlibCrc32};
#if defined(__x86_64__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) {
            routines[count++] = {"clmul-128", &clmulCrc32};
            if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                __builtin_cpu_supports("vpclmulqdq")) {
                routines[count++] = {"clmul-512", &wideClmulCrc32};
            }
        }
#endif
    }
};

// Chosen once, thread-safely, on first use: the fastest routine the processor can run.
const RoutineTable& routineTable() {
    static const RoutineTable table;
    return table;
}

} // namespace

namespace {

// Tables for short inputs, four or eight bytes a step (table[0] equals zlib's byte table).
constexpr Impl::Crc32Slices makeSlices() {
    Impl::Crc32Slices slices{};
    auto& table = slices.table;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[0][i] = c;
    }
    for (int k = 1; k < 8; ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t c = table[k - 1][i];
            table[k][i] = table[0][c & 0xFFu] ^ (c >> 8);
        }
    }
    return slices;
}

} // namespace

constinit const Impl::Crc32Slices Impl::kCrc32Slices = makeSlices();

void initCrc32Tables() { routineTable(); }

std::uint32_t computeCrc32(std::uint32_t seed, const void* bytes, std::size_t length) {
    if (!bytes || length == 0) return seed;
    if (length <= 16) {
        // A few bytes (an id, a counter) are hashed here, four bytes a step: a call into any of
        // the routines costs more than the bytes themselves.
        const auto& t = Impl::kCrc32Slices.table;
        const auto* p = static_cast<const unsigned char*>(bytes);
        std::uint32_t crc = ~seed;
        for (; length >= 4; length -= 4, p += 4) {
            crc ^= std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                   std::uint32_t(p[3]) << 24;
            crc = t[3][crc & 0xFFu] ^ t[2][(crc >> 8) & 0xFFu] ^ t[1][(crc >> 16) & 0xFFu] ^
                  t[0][crc >> 24];
        }
        for (; length > 0; --length, ++p) crc = t[0][(crc ^ *p) & 0xFFu] ^ (crc >> 8);
        return ~crc;
    }
    static const auto compute = [] {
        const RoutineTable& table = routineTable();
        return table.routines[table.count - 1].compute;
    }();
    return compute(seed, bytes, length);
}

std::span<const Impl::Crc32Routine> Impl::availableCrc32Routines() {
    const RoutineTable& table = routineTable();
    return {table.routines, table.count};
}

std::uint32_t ComputeFileChecksum(const std::filesystem::path& path, std::uint64_t maxBytes) {
    // Only regular files (or links to them) readable by their owner: a directory gives 0, and a
    // FIFO or device would block or never end.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    if (!S_ISREG(status.st_mode) || !(status.st_mode & S_IRUSR)) return 0;

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;

    // Reading stops at the first 4096-byte block boundary at or after the maximum. The buffer
    // holds sixteen such blocks, so fewer reads give the same result.
    constexpr std::uint64_t kBlock = 4096;
    std::uint64_t limit = maxBytes / kBlock * kBlock;
    if (limit < maxBytes) limit += kBlock; // rounds up; stays at the maximum on overflow
    if (limit < maxBytes) limit = maxBytes;

    constexpr std::size_t kBufferSize = 16 * kBlock;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
    std::uint32_t crc = 0;
    std::uint64_t count = 0;
    while (count < limit) {
        std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, limit - count));
        ssize_t got = ::read(fd, buffer.get(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            crc = 0; // a failed read must not pass for the checksum of the whole file
            break;
        }
        if (got == 0) break;
        crc = computeCrc32(crc, buffer.get(), static_cast<std::size_t>(got));
        count += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return crc;
}

} // namespace Tarn
