// The store's pools of database connections: light operations ahead of the bulk waiting, each
// lane in its order, and a pool whose connections cannot be made answering at once.

#include "Server/ConnectionPool.h"
#include "Server/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

namespace fs = std::filesystem;

class ConnectionPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFile = fs::temp_directory_path() /
                ("tessary-pool-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    }
    void TearDown() override {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(mFile.string() + suffix);
    }
    std::unique_ptr<Database> open() {
        ++mMade;
        auto db = std::make_unique<SqliteDatabase>(mSteps);
        return db->open(mFile) ? std::move(db) : nullptr;
    }
    /// Waits until the pool has that many operations waiting.
    static void untilWaiting(ConnectionPool& pool, int count) {
        while (pool.waiting() < count) std::this_thread::yield();
    }

    fs::path mFile;
    std::atomic<std::uint64_t> mSteps{0};
    std::atomic<int> mMade{0};
};

TEST_F(ConnectionPoolTest, AConnectionGivenBackGoesToTheLightOperationsFirstThenInTurn) {
    ConnectionPool pool(
            1, [this] { return open(); }, false);
    std::unique_ptr<Database> held = pool.take(RequestLane::Bulk);
    ASSERT_TRUE(held);
    std::mutex orderMutex;
    std::vector<std::string> order;
    std::vector<std::thread> waiters;
    auto wait = [&](RequestLane lane, std::string name) {
        waiters.emplace_back([&, lane, name] {
            std::unique_ptr<Database> db = pool.take(lane);
            EXPECT_TRUE(db) << name;
            {
                std::lock_guard lock(orderMutex);
                order.push_back(name);
            }
            pool.giveBack(std::move(db));
        });
    };
    // Three downloads wait, then a ping, then a fourth download, then a second ping.
    const std::pair<RequestLane, const char*> arrivals[] = {
            {RequestLane::Bulk, "bulk 1"}, {RequestLane::Bulk, "bulk 2"},
            {RequestLane::Bulk, "bulk 3"}, {RequestLane::Light, "light 1"},
            {RequestLane::Bulk, "bulk 4"}, {RequestLane::Light, "light 2"}};
    int queued = 0;
    for (const auto& [lane, name] : arrivals) {
        wait(lane, name);
        untilWaiting(pool, ++queued);
    }
    pool.giveBack(std::move(held));
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(order, (std::vector<std::string>{"light 1", "light 2", "bulk 1", "bulk 2", "bulk 3",
                                               "bulk 4"}));
    // One connection served them all.
    EXPECT_EQ(mMade.load(), 1);
    EXPECT_EQ(pool.waiting(), 0);
}

TEST_F(ConnectionPoolTest, ALightOperationPassesTheBulkWaitingForAFreeConnection) {
    ConnectionPool pool(
            2, [this] { return open(); }, false);
    std::unique_ptr<Database> first = pool.take(RequestLane::Bulk);
    std::unique_ptr<Database> second = pool.take(RequestLane::Bulk);
    ASSERT_TRUE(first && second);
    std::thread bulk([&] { pool.giveBack(pool.take(RequestLane::Bulk)); });
    untilWaiting(pool, 1);
    std::atomic<bool> lightServed{false};
    std::thread light([&] {
        std::unique_ptr<Database> db = pool.take(RequestLane::Light);
        lightServed = true;
        // The download still waits: the connection came to the ping.
        EXPECT_EQ(pool.waiting(), 1);
        pool.giveBack(std::move(db));
    });
    untilWaiting(pool, 2);
    pool.giveBack(std::move(first));
    light.join();
    EXPECT_TRUE(lightServed);
    bulk.join();
    pool.giveBack(std::move(second));
    EXPECT_EQ(pool.waiting(), 0);
}

TEST_F(ConnectionPoolTest, APoolThatGivesUpAnswersNothingAtOnce) {
    std::atomic<int> tries{0};
    const ConnectionPool::Connect none = [&tries]() -> std::unique_ptr<Database> {
        ++tries;
        return nullptr;
    };
    ConnectionPool readers(8, none, true);
    EXPECT_FALSE(readers.take(RequestLane::Bulk));
    EXPECT_FALSE(readers.take(RequestLane::Light));
    EXPECT_EQ(tries.load(), 1);

    // A writers' pool tries again at the next operation: the database may be back.
    ConnectionPool writers(1, none, false);
    EXPECT_FALSE(writers.take(RequestLane::Bulk));
    EXPECT_FALSE(writers.take(RequestLane::Light));
    EXPECT_EQ(tries.load(), 3);
}

} // namespace
} // namespace Tarn::Server::Testing
