#pragma once

#include "Core/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace PointCloudTest {

using TarnTest::CaptureLogger;
using TarnTest::LogCapture;

// A folder of its own for the files one test writes; removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("tessary-pointcloud-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path / name;
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return file.string();
    }
};

inline std::string Fixture(const std::string& name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/pointcloud/" + name;
}

// The header of a binary PCD file of n points "x y z rgb" (16 bytes a point).
inline std::string BinaryPcdHeader(std::size_t n) {
    return "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH " +
           std::to_string(n) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(n) +
           "\nDATA binary\n";
}

// One point of such a body: packed colour 0xAARRGGBB, so the bytes are B G R A.
inline std::string PackedPoint(float x, float y, float z, std::uint8_t r, std::uint8_t g,
                               std::uint8_t b) {
    std::string bytes(16, '\0');
    std::memcpy(&bytes[0], &x, 4);
    std::memcpy(&bytes[4], &y, 4);
    std::memcpy(&bytes[8], &z, 4);
    bytes[12] = char(b);
    bytes[13] = char(g);
    bytes[14] = char(r);
    bytes[15] = char(255);
    return bytes;
}

// Points the cache of the streaming conversion at a folder of the test while it lives.
struct PrivateCache {
    std::filesystem::path path;
    explicit PrivateCache(const std::filesystem::path& folder) : path(folder / "cache") {
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        ::setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~PrivateCache() { ::unsetenv("XDG_CACHE_HOME"); }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds the calling thread to the first core it may run on, or lets it run on every core it had;
// the cores it had come back when the scope ends.
class CoreScope {
public:
    CoreScope() {
        CPU_ZERO(&mAllowed);
        mRead = ::sched_getaffinity(0, sizeof mAllowed, &mAllowed) == 0;
    }
    ~CoreScope() {
        if (mRead) ::sched_setaffinity(0, sizeof mAllowed, &mAllowed);
    }
    CoreScope(const CoreScope&) = delete;
    CoreScope& operator=(const CoreScope&) = delete;

    bool read() const { return mRead && CPU_COUNT(&mAllowed) > 0; }
    int allowedCount() const { return CPU_COUNT(&mAllowed); }
    bool holdToOneCore() const {
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &mAllowed)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        return ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    bool allowAll() const { return ::sched_setaffinity(0, sizeof mAllowed, &mAllowed) == 0; }

private:
    cpu_set_t mAllowed;
    bool mRead = false;
};

} // namespace PointCloudTest
