/*
 * Compares the CRC-32 routines with zlib over pseudo-random bytes, and the file checksum with
 * zlib's result for the part of the file it should cover. The buffer tests run the same assertions
 * on the public function and on the routines available on this processor. The file tests share a
 * fixture that writes prefixes of one byte block to a temporary folder and computes the expected
 * value from the same block, so both sides must keep using it.
 */
#include "Tarn/Core/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <cstring>
#include <vector>

namespace {

// The fixed seed gives the same bytes on each run, so a mismatch can be reproduced.
std::vector<unsigned char> randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 engine(seed);
    std::vector<unsigned char> bytes(count);
    for (auto& b : bytes) b = static_cast<unsigned char>(engine());
    return bytes;
}

// zlib also takes the CRC so far as its first argument, so seeds and continued sums can be
// compared directly.
std::uint32_t reference(std::uint32_t seed, const unsigned char* bytes, std::size_t length) {
    return static_cast<std::uint32_t>(crc32_z(seed, bytes, length));
}

TEST(Crc32, KnownValuesAndEmptyInput) {
    EXPECT_EQ(Tarn::computeCrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Tarn::computeCrc32(0, "", 0), 0u);
    // A null buffer hands the seed back whatever the length. The expected value is written out
    // because zlib itself returns 0 for a null buffer.
    EXPECT_EQ(Tarn::computeCrc32(0x1234u, nullptr, 10), 0x1234u);
    EXPECT_EQ(Tarn::computeCrc32(0x1234u, "abc", 0), 0x1234u);
    Tarn::initCrc32Tables(); // idempotent
    EXPECT_EQ(Tarn::computeCrc32(0, "123456789", 9), 0xCBF43926u);
}

// computeCrc32 and every routine the processor can run (the test covers all of them whatever
// machine it runs on).
std::vector<Tarn::Impl::Crc32Routine> routinesUnderTest() {
    // The public function goes in first, so the list is never empty even if no separate routine is
    // available.
    std::vector<Tarn::Impl::Crc32Routine> routines{{"computeCrc32", &Tarn::computeCrc32}};
    for (const auto& routine : Tarn::Impl::availableCrc32Routines()) routines.push_back(routine);
    return routines;
}

TEST(Crc32, EqualsZlibForEveryShortLengthSeedAndAlignment) {
    std::vector<unsigned char> bytes = randomBytes(200, 1);
    const std::uint32_t seeds[] = {0u, 0xFFFFFFFFu, 0x9E3779B9u};
    for (const auto& routine : routinesUnderTest()) {
        SCOPED_TRACE(routine.name);
        for (std::uint32_t seed : seeds) {
            // Offsets 0, 5, 10 and 15 vary the alignment of the start. The furthest read ends at
            // 15 + 100 = 115, well inside the 200 bytes.
            for (std::size_t offset = 0; offset < 16; offset += 5) {
                for (std::size_t length = 1; length <= 100; ++length) {
                    ASSERT_EQ(routine.compute(seed, bytes.data() + offset, length),
                              reference(seed, bytes.data() + offset, length))
                            << "seed " << seed << " offset " << offset << " length " << length;
                }
            }
        }
    }
    // The inline form for one 32-bit value hashes its four bytes in memory order.
    for (std::uint32_t seed : seeds) {
        for (std::size_t offset = 0; offset + 4 <= bytes.size(); offset += 7) {
            // memcpy keeps the bytes in memory order and allows offsets such as 7, where reading
            // through a 32-bit pointer would be misaligned.
            std::uint32_t word = 0;
            std::memcpy(&word, bytes.data() + offset, sizeof(word));
            ASSERT_EQ(Tarn::computeCrc32Word(seed, word), reference(seed, bytes.data() + offset, 4))
                    << "seed " << seed << " offset " << offset;
        }
    }
    // The inline form for two values hashes their eight bytes, the first value's first.
    for (std::uint32_t seed : seeds) {
        for (std::size_t offset = 0; offset + 8 <= bytes.size(); offset += 7) {
            std::uint32_t words[2] = {};
            std::memcpy(words, bytes.data() + offset, sizeof(words));
            ASSERT_EQ(Tarn::computeCrc32Words(seed, words[0], words[1]),
                      reference(seed, bytes.data() + offset, 8))
                    << "seed " << seed << " offset " << offset;
        }
    }
}

TEST(Crc32, EqualsZlibOnLargeBuffersAndContinuesAcrossSplits) {
    std::vector<unsigned char> bytes = randomBytes((1u << 22) + 77, 2);
    // The lengths sit on and beside 128 and 512, where code that works in blocks would change over
    // to its tail handling.
    const std::size_t lengths[] = {127, 128,  129,  300,   511,     512,
                                   513, 1000, 4096, 65551, 1000003, bytes.size()};
    const std::uint32_t whole = reference(0, bytes.data(), bytes.size());
    const std::size_t splits[] = {1, 7, 63, 64, 65, 4095, 4096, 1 << 20, bytes.size() - 1};
    for (const auto& routine : routinesUnderTest()) {
        SCOPED_TRACE(routine.name);
        for (std::size_t length : lengths) {
            SCOPED_TRACE(length);
            EXPECT_EQ(routine.compute(0, bytes.data(), length), reference(0, bytes.data(), length));
            // Starting three bytes in with a non-zero seed varies alignment and starting value
            // together; the shortest run is 127 - 3 = 124 bytes.
            EXPECT_EQ(routine.compute(0xDEADBEEFu, bytes.data() + 3, length - 3),
                      reference(0xDEADBEEFu, bytes.data() + 3, length - 3));
        }
        for (std::size_t split : splits) {
            SCOPED_TRACE(split);
            // The CRC of the first part seeds the second, and the result must equal the CRC of the
            // whole. No split is 0 or the full size, so neither part is empty.
            std::uint32_t crc = routine.compute(0, bytes.data(), split);
            EXPECT_EQ(routine.compute(crc, bytes.data() + split, bytes.size() - split), whole);
        }
    }
    // Many small steps (a file read in blocks).
    std::uint32_t crc = 0;
    // The buffer has 4194381 bytes: 1024 steps of 4093 and a last one of 3149, which the min keeps
    // from reading past the end.
    for (std::size_t at = 0; at < bytes.size(); at += 4093) {
        crc = Tarn::computeCrc32(crc, bytes.data() + at,
                                 std::min<std::size_t>(4093, bytes.size() - at));
    }
    EXPECT_EQ(crc, whole);
}

// Gives each test its own folder and 10000 known bytes. Files hold the first bytes of `content`,
// so crcOfFirst can state the expected checksum without reading the file back.
class FileChecksum : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep folders apart when tests run in parallel
        // processes.
        dir = std::filesystem::temp_directory_path() /
              ("tessary-crc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        content = randomBytes(10000, 3);
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // `size` must not exceed the 10000 bytes of `content`, which the write reads from directly.
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::filesystem::path write(const std::string& name, std::size_t size) {
        std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(content.data()),
                       static_cast<std::streamsize>(size));
        return path;
    }
    std::uint32_t crcOfFirst(std::size_t size) const { return reference(0, content.data(), size); }

    std::filesystem::path dir;
    std::vector<unsigned char> content;
};

TEST_F(FileChecksum, ChecksumsWholeBlocksUpToTheMaximum) {
    struct Case {
        std::size_t fileSize;
        std::uint64_t maxBytes;
        std::size_t checked; // bytes expected in the checksum
    };
    const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    // A limit is rounded up to whole blocks of 4096 and then cut at the end of the file: 4097
    // gives 8192, while 9000 would give 12288 and stops at 10000. A limit of 0 covers nothing.
    const Case cases[] = {
            {0, all, 0},         {1, all, 1},         {4096, all, 4096}, {4097, all, 4097},
            {9999, all, 9999},   {10000, 1, 4096},    {1000, 1, 1000},   {10000, 4096, 4096},
            {10000, 4097, 8192}, {10000, 8192, 8192}, {10000, 0, 0},     {10000, 9000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.fileSize << " max " << c.maxBytes);
        // The same name is reused; opening the stream truncates the file, so a longer earlier case
        // leaves no tail.
        std::filesystem::path path = write("file.bin", c.fileSize);
        EXPECT_EQ(Tarn::ComputeFileChecksum(path, c.maxBytes), crcOfFirst(c.checked));
    }
}

TEST_F(FileChecksum, UnreadablePathsGiveZero) {
    std::filesystem::path unreadable = write("unreadable.bin", 100);
    std::filesystem::permissions(unreadable, std::filesystem::perms::owner_write);
    std::filesystem::path fifo = dir / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // waiting for one would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path paths[] = {dir / "missing.bin", dir, unreadable, fifo, ""};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.string());
        // An empty file also gives 0, so a caller cannot tell failure from emptiness by this
        // value.
        EXPECT_EQ(Tarn::ComputeFileChecksum(path), 0u);
    }
    // A link to a regular file counts as the file.
    std::filesystem::path target = write("target.bin", 5000);
    std::filesystem::create_symlink(target, dir / "link");
    EXPECT_EQ(Tarn::ComputeFileChecksum(dir / "link"), crcOfFirst(5000));
}

} // namespace
