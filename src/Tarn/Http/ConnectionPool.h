#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarn::Http {

/**
 * Connections kept alive from one request to the next. Sessions given the same pool (several
 * requests to one server, run on any threads) each borrow a transfer context of it for their
 * request and give it back after: the connection the previous request left open there is taken
 * again when the server kept it alive, so a run of small requests does not pay a connection (and
 * a TLS handshake) each. A context is used by one request at a time; as many are made as requests
 * run at once, and at most kMaxIdle are kept between requests (the rest are closed). Thread-safe;
 * its connections close when the pool and every session holding it are gone.
 */
class ConnectionPool {
public:
    /// Transfer contexts kept for the next requests; more running at once are closed after.
    static constexpr std::size_t kMaxIdle = 16;

    ConnectionPool() = default;
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    /// A libcurl multi handle (`CURLM*`) with the connections left by earlier requests; a new
    /// one when none is idle (null when libcurl cannot make one).
    void* borrow();
    /// Gives a handle of borrow() back: kept for the next request, or closed when enough are.
    void giveBack(void* multi);
    /// Contexts kept now (for tests).
    std::size_t idle() const;

private:
    mutable std::mutex mMutex;
    std::vector<void*> mIdle; // guarded by mMutex
};

} // namespace Tarn::Http
