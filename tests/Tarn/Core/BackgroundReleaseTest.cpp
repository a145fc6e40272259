#include "Tarn/Core/BackgroundRelease.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
