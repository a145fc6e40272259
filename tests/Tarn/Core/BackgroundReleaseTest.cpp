#include "Tarn/Core/BackgroundRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Notes which thread freed it and in which place among the others.
struct Noted {
    static inline std::mutex lock;
    static inline std::vector<int> order;
    static inline std::thread::id freer;

    explicit Noted(int number) : number(number) {}
    ~Noted() {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(number);
        freer = std::this_thread::get_id();
    }
    int number;
};

TEST(BackgroundRelease, FreesOnItsWorkerInPostingOrderAndDrainWaitsForAll) {
    Noted::order.clear();
    Tarn::BackgroundRelease& release = Tarn::BackgroundRelease::Instance();
    for (int i = 0; i < 100; ++i) {
        release.post(std::make_unique<Noted>(i));
    }
    release.post(std::unique_ptr<Noted>()); // nothing to free: ignored
    release.drain();
    EXPECT_EQ(release.pending(), 0u);
    std::lock_guard<std::mutex> guard(Noted::lock);
    ASSERT_EQ(Noted::order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Noted::order[i], i);
    }
    EXPECT_NE(Noted::freer, std::this_thread::get_id());
}

TEST(BackgroundRelease, TakesPostsFromSeveralThreads) {
    static std::atomic<int> freed{0};
    struct Counted {
        ~Counted() { ++freed; }
        std::vector<int> payload = std::vector<int>(1000, 7);
    };
    freed = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([] {
            for (int i = 0; i < 250; ++i) {
                Tarn::BackgroundRelease::Instance().post(std::make_unique<Counted>());
            }
        });
    }
    for (std::thread& poster : posters) poster.join();
    Tarn::BackgroundRelease::Instance().drain();
    EXPECT_EQ(freed.load(), 1000);
}


long ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

TEST(BackgroundRelease, GivesWhatItFreedBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's own allocator keeps freed blocks in quarantine and has no heap of
    // the C library's to trim: what is given back there is the ordinary build's to show.
    GTEST_SKIP() << "the address sanitizer's allocator gives nothing back on a trim";
#endif
    // A graph of many small blocks, as a parsed text is, with a block allocated after it that
    // stays: the freed graph lies amid the heap, not at its top.
    constexpr std::size_t kBlocks = 2'000'000, kSize = 96; // about 200 MB with the pointers
    auto graph = std::make_unique<std::vector<std::unique_ptr<char[]>>>();
    graph->reserve(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        graph->push_back(std::make_unique<char[]>(kSize));
        graph->back()[0] = char(i);
    }
    auto kept = std::make_unique<char[]>(kSize);
    kept[0] = 1;
    const long before = ResidentBytes();
    Tarn::BackgroundRelease& release = Tarn::BackgroundRelease::Instance();
    release.post(std::move(graph));
    release.drain();
    const long after = ResidentBytes();
    // The blocks alone were some 200 MB; at least 150 MB of it left the process.
    EXPECT_GT(before - after, 150L << 20)
            << "resident before " << (before >> 20) << " MB, after " << (after >> 20) << " MB";
    EXPECT_EQ(kept[0], 1);
}

} // namespace
