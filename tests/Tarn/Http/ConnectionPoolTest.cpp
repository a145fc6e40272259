// Requests of one connection pool against the content server: a run of requests on several
// threads goes over as many connections as ran at once, not one connection each.

#include "ServerFixture.h"

#include "Tarn/Http/Session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Tarn::Http {
namespace {

class PooledRequests : public Server::Testing::ServerFixture {
protected:
    /// Sends requests of the session from threads at once, each in turn; answers how many got
    /// the version reply, and the connections the server took meanwhile.
    std::pair<int, std::uint64_t> versionChecks(const Session& session, int threads, int each) {
        const std::uint64_t before = server->acceptedConnections();
        std::atomic<int> answered{0};
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&] {
                for (int i = 0; i < each; ++i) answered += session.get().status == 200;
            });
        }
        for (std::thread& t : running) t.join();
        return {answered.load(), server->acceptedConnections() - before};
    }
};

TEST_P(PooledRequests, RequestsOfAPoolGoOverTheConnectionsEarlierOnesLeftOpen) {
    Session session;
    session.setUrl(base + "/api/v1/version");
    session.setTimeout(std::chrono::milliseconds(5000));

    // Without a pool every request opens a connection.
    auto [alone, aloneConnections] = versionChecks(session, 4, 10);
    EXPECT_EQ(alone, 40);
    EXPECT_EQ(aloneConnections, 40u);

    auto pool = std::make_shared<ConnectionPool>();
    session.setConnectionPool(pool);
    auto [pooled, pooledConnections] = versionChecks(session, 4, 25);
    EXPECT_EQ(pooled, 100);
    EXPECT_LE(pooledConnections, 4u);
    EXPECT_GE(pooledConnections, 1u);
    EXPECT_LE(pool->idle(), 4u);

    // Later requests, one at a time, take a connection left open.
    const std::uint64_t before = server->acceptedConnections();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(session.get().status, 200);
    EXPECT_EQ(server->acceptedConnections(), before);
}

/// A server that closes a kept-alive connection after a second without a request.
class QuicklyClosedRequests : public PooledRequests {
protected:
    QuicklyClosedRequests() { settings.requestLimits.idleSeconds = 1; }
};

TEST_P(QuicklyClosedRequests, AConnectionTheServerClosedIsReplacedWithoutAFailedRequest) {
    Session session;
    session.setUrl(base + "/api/v1/version");
    session.setTimeout(std::chrono::milliseconds(5000));
    session.setConnectionPool(std::make_shared<ConnectionPool>());
    ASSERT_EQ(session.get().status, 200);
    // The server closes a connection that waits longer than its idle time.
    for (int i = 0; i < 1000 && server->openConnections() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server->openConnections(), 0);
    const std::uint64_t before = server->acceptedConnections();
    EXPECT_EQ(session.get().status, 200);
    EXPECT_EQ(server->acceptedConnections(), before + 1);
}

TESSARY_ON_SQLITE(PooledRequests);
TESSARY_ON_SQLITE(QuicklyClosedRequests);

} // namespace
} // namespace Tarn::Http
