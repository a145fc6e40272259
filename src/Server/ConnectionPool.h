#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarn::Server {

class Database;

/// Which requests an operation on the records serves: the light ones (pings, session checks),
/// which must be answered at once whatever else runs, or the bulk of the work (downloads, lists,
/// uploads).
enum class RequestLane { Bulk, Light };

/**
 * The database connections of one kind that a store lends, each for one operation: made when
 * asked for, up to a number, and kept for the next operation once given back.
 *
 * While every connection is lent, operations wait; a connection given back goes to the first
 * light operation waiting, else to the first bulk one, and wakes that operation alone.
 *
 * A pool that gives up once none of its connections can be made (the readers beside a writer
 * where the database has no readers of their own) answers nothing from then on, at once.
 */
class ConnectionPool {
public:
    using Connect = std::function<std::unique_ptr<Database>()>;

    ConnectionPool(int most, Connect connect, bool giveUpWhenNoneCanBeMade);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    /// A connection, waiting for one while every one is lent; empty when none can be made
    /// (logged by the database) or the pool gave up.
    std::unique_ptr<Database> take(RequestLane lane);
    /// A connection taken, back for the next operation.
    void giveBack(std::unique_ptr<Database> db);

    /// The operations waiting now (for tests).
    int waiting();

private:
    struct Waiter {
        RequestLane lane;
        std::condition_variable woken;
        bool served = false;
        std::unique_ptr<Database> db; // given, or empty with mayMake / when the pool gave up
        bool mayMake = false;
    };

    /// Gives free places to the waiters, light ones first. Called with mMutex held.
    void serveWaiters();
    /// Takes a free place: an idle connection into db, or leave to make one. Called with mMutex
    /// held.
    void takePlace(std::unique_ptr<Database>& db, bool& mayMake);

    const int mMost;
    const Connect mConnect;
    const bool mGiveUp;

    std::mutex mMutex;
    std::vector<std::unique_ptr<Database>> mIdle; // guarded by mMutex
    int mMade = 0;                                // guarded by mMutex
    int mLent = 0;                                // guarded by mMutex
    bool mGaveUp = false;                         // guarded by mMutex
    std::deque<Waiter*> mWaiters;                 // guarded by mMutex
};

} // namespace Tarn::Server
