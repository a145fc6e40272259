#include "Server/ConnectionPool.h"

#include "Server/Database.h"

#include <algorithm>

namespace Tarn::Server {

ConnectionPool::ConnectionPool(int most, Connect connect, bool giveUpWhenNoneCanBeMade)
    : mMost(std::max(most, 1)), mConnect(std::move(connect)), mGiveUp(giveUpWhenNoneCanBeMade) {}

ConnectionPool::~ConnectionPool() = default;

void ConnectionPool::takePlace(std::unique_ptr<Database>& db, bool& mayMake) {
    ++mLent;
    if (!mIdle.empty()) {
        db = std::move(mIdle.back());
        mIdle.pop_back();
        return;
    }
    // Every connection made is lent: the place is a connection still to make.
    ++mMade;
    mayMake = true;
}

void ConnectionPool::serveWaiters() {
    while (!mWaiters.empty() && mLent < mMost) {
        // Light operations first; within a lane, in the order they came.
        auto next = std::find_if(mWaiters.begin(), mWaiters.end(),
                                 [](const Waiter* w) { return w->lane == RequestLane::Light; });
        if (next == mWaiters.end()) next = mWaiters.begin();
        Waiter* waiter = *next;
        mWaiters.erase(next);
        takePlace(waiter->db, waiter->mayMake);
        waiter->served = true;
        waiter->woken.notify_one();
    }
}

std::unique_ptr<Database> ConnectionPool::take(RequestLane lane) {
    std::unique_ptr<Database> db;
    bool mayMake = false;
    {
        std::unique_lock lock(mMutex);
        if (mGaveUp) return nullptr;
        if (mWaiters.empty() && mLent < mMost) {
            takePlace(db, mayMake);
        } else {
            Waiter waiter{lane, {}, false, nullptr, false};
            mWaiters.push_back(&waiter);
            waiter.woken.wait(lock, [&waiter] { return waiter.served; });
            db = std::move(waiter.db);
            mayMake = waiter.mayMake;
            if (!db && !mayMake) return nullptr; // the pool gave up meanwhile
        }
    }
    if (db) {
        // A connection the database dropped (it restarted) is made again; while it cannot be,
        // the operation fails and the next one tries again.
        if (!db->healthy()) db->reconnect();
        db->clearFailure();
        return db;
    }
    db = mConnect();
    if (db) return db;
    std::lock_guard lock(mMutex);
    --mMade;
    --mLent;
    if (mGiveUp && mMade == 0) {
        // None can be made: every operation waiting, and every one to come, is told at once.
        mGaveUp = true;
        for (Waiter* waiter : mWaiters) {
            waiter->served = true;
            waiter->woken.notify_one();
        }
        mWaiters.clear();
        return nullptr;
    }
    // The place is free again: the next waiter may make the connection.
    serveWaiters();
    return nullptr;
}

void ConnectionPool::giveBack(std::unique_ptr<Database> db) {
    if (!db) return;
    std::lock_guard lock(mMutex);
    --mLent;
    mIdle.push_back(std::move(db));
    serveWaiters();
}

int ConnectionPool::waiting() {
    std::lock_guard lock(mMutex);
    return static_cast<int>(mWaiters.size());
}

} // namespace Tarn::Server
