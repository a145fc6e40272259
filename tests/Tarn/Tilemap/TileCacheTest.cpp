// The tile cache folder kept under its size limit: least recently used tile files go first, and
// nothing but finished tile files is ever removed.

#include "Tarn/Tilemap/TileCache.h"

#include "TileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using Tarn::TileCache;
using Tarn::Testing::CacheFolder;

namespace {

/// A file of `bytes` bytes whose last use lies `age` days in the past.
void Plant(const std::filesystem::path& path, std::size_t bytes, int age) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    const struct timespec times[2] = {{1700000000 - age * 86400, 0}, {1700000000 - age * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// Restores the process-wide limit at the end of a test.
struct LimitGuard {
    ~LimitGuard() { TileCache::setLimit(TileCache::kDefaultLimitBytes); }
};

struct TrimCase {
    const char* name;
    std::uint64_t keep;
    std::vector<std::string> touched; // used again after planting, in this order
    std::set<std::string> left;
};

} // namespace

TEST(TileCache, TrimRemovesLeastRecentlyUsedTileFilesOnly) {
    // tile_a is the oldest, tile_d the newest; each takes 100 bytes.
    const TrimCase cases[] = {
            {"under the limit nothing goes", 400, {}, {"tile_a", "tile_b", "tile_c", "tile_d"}},
            {"oldest first", 250, {}, {"tile_c", "tile_d"}},
            {"a tile used again stays", 250, {"tile_a"}, {"tile_a", "tile_d"}},
            {"a tile used again outlasts newer ones", 150, {"tile_b"}, {"tile_b"}},
            {"zero empties the tiles", 0, {}, {}},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder cache;
        const std::filesystem::path folder = TileCache::folder();
        ASSERT_FALSE(folder.empty());
        int age = 10;
        for (const char* name : {"tile_a", "tile_b", "tile_c", "tile_d"})
            Plant(folder / name, 100, age--);
        // Neither a file being written nor another file nor a link is ever counted or removed.
        Plant(folder / "tile_e.png.1234abcd.part", 1000, 30);
        Plant(folder / "notes.txt", 1000, 30);
        std::filesystem::create_symlink(folder / "notes.txt", folder / "tile_link");
        for (const std::string& name : c.touched) TileCache::touch((folder / name).string());

        const std::uint64_t left = TileCache::trim(folder.string(), c.keep);
        EXPECT_EQ(left, 100 * c.left.size());
        std::set<std::string> expected = c.left;
        expected.insert({"tile_e.png.1234abcd.part", "notes.txt", "tile_link"});
        EXPECT_EQ(Names(folder), expected);
    }
}

TEST(TileCache, WritesPastTheLimitTrimToSevenEighths) {
    LimitGuard guard;
    CacheFolder cache;
    const std::filesystem::path folder = TileCache::folder();
    ASSERT_FALSE(folder.empty());
    // 1200 bytes already there at start against a limit of 1000: measured and trimmed to 875.
    for (int i = 0; i < 12; ++i)
        Plant(folder / ("tile_old_" + std::to_string(10 + i)), 100, 40 - i);
    TileCache::setLimit(1000);
    TileCache::noteWritten((folder / "tile_x_0_0_0.png").string(), 0);
    EXPECT_EQ(Names(folder).size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(folder / "tile_old_13"));
    EXPECT_TRUE(std::filesystem::exists(folder / "tile_old_14"));

    // New tiles count up to the limit without a trim, then the oldest tiles make room.
    for (int i = 0; i < 3; ++i) {
        const auto path = folder / ("tile_new_" + std::to_string(i));
        Plant(path, 100, 0);
        TileCache::noteWritten(path.string(), 100);
    }
    EXPECT_EQ(Names(folder).size(), 8u); // 1100 bytes went past 1000: trimmed back to 800
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::filesystem::exists(folder / ("tile_new_" + std::to_string(i))));
    EXPECT_FALSE(std::filesystem::exists(folder / "tile_old_16"));
    EXPECT_TRUE(std::filesystem::exists(folder / "tile_old_17"));
}

TEST(TileCache, NoLimitKeepsEverything) {
    LimitGuard guard;
    CacheFolder cache;
    const std::filesystem::path folder = TileCache::folder();
    for (int i = 0; i < 5; ++i) Plant(folder / ("tile_" + std::to_string(i)), 1000, i);
    TileCache::setLimit(0);
    TileCache::noteWritten((folder / "tile_0").string(), 0);
    TileCache::noteWritten((folder / "tile_0").string(), 1000000);
    EXPECT_EQ(Names(folder).size(), 5u);
}

TEST(TileCache, TilesWrittenWhileTheFolderIsTrimmedAreTrimmedToo) {
    // A large folder from an earlier run takes a while to measure and trim; tiles that other
    // workers write meanwhile count as well, and the folder ends under the limit once the last
    // write is noted, however the writes and the trim met.
    LimitGuard guard;
    CacheFolder cache;
    const std::filesystem::path folder = TileCache::folder();
    for (int i = 0; i < 5000; ++i) Plant(folder / ("tile_old_" + std::to_string(i)), 10, 1);
    constexpr std::uint64_t kLimit = 45000;
    TileCache::setLimit(kLimit);
    std::atomic<int> ready{0};
    auto start = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 5) std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        start();
        TileCache::noteWritten((folder / "tile_0_0_0.png").string(), 0);
    });
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            start();
            for (int i = 0; i < 400; ++i) {
                const std::string path =
                        (folder / ("tile_" + std::to_string(t) + "_" + std::to_string(i))).string();
                if (TileCache::writeFile(path, std::string(100, 'x')))
                    TileCache::noteWritten(path, 100);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        total += entry.file_size();
    EXPECT_LE(total, kLimit);
    EXPECT_GT(total, kLimit / 2);
}
