#pragma once

// The route service calls start-up hands in, replaced for a test: by a fake that keeps the posts
// and answers them on threads of its own, or by whatever the test installs, put back afterwards.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RouteServerHooks.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/// The route service calls handed in for one test, put back as they were afterwards.
class RouteServerScope {
public:
    RouteServerScope() : mSaved(RouteServerHooks::Get()) {}
    ~RouteServerScope() { RouteServerHooks::Get() = mSaved; }
    RouteServerScope(const RouteServerScope&) = delete;
    RouteServerScope& operator=(const RouteServerScope&) = delete;

private:
    RouteServerHooks mSaved;
};

/**
 * A route service handed in as start-up hands in the real one: each post is kept, and a worker
 * thread of its own answers it with `reply` once `release` lets it (at once unless `hold`).
 */
struct FakeRouteServer {
    FakeRouteServer() {
        RouteServerHooks& hooks = RouteServerHooks::Get();
        hooks.transport = [this](const Route::RoutePost& post) {
            std::unique_lock guard(lock);
            posts.push_back(post);
            wake.wait(guard, [this] { return !hold; });
            return reply;
        };
        hooks.runInBackground = [this](std::function<void()> job) {
            std::lock_guard guard(lock);
            workers.emplace_back(std::move(job));
            return true;
        };
    }
    ~FakeRouteServer() {
        release();
        for (std::thread& worker : workers) worker.join();
    }
    void release() {
        {
            std::lock_guard guard(lock);
            hold = false;
        }
        wake.notify_all();
    }
    std::vector<Route::RoutePost> taken() {
        std::lock_guard guard(lock);
        return posts;
    }

    RouteServerScope scope; // the hooks go back as they were after the workers have ended
    std::mutex lock;
    std::condition_variable wake;
    bool hold = false;
    Route::RouteReply reply;
    std::vector<Route::RoutePost> posts;
    std::vector<std::thread> workers;
};

} // namespace Tarn::Studio::IntegrationUI::Testing
