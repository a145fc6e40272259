/*
 * Hands one response from a worker to a waiting caller through a State both share. Complete stores
 * the response under the lock and wakes the waiters, whose condition is that the optional is
 * filled.
 */
#include "Tarn/Http/AsyncResponse.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace Tarn::Http {

struct AsyncResponse::State {
    std::mutex lock;
    std::condition_variable done;
    std::optional<Response> response;
};

AsyncResponse AsyncResponse::Pending(std::shared_ptr<State>& state) {
    state = std::make_shared<State>();
    AsyncResponse result;
    result.mState = state;
    return result;
}

void AsyncResponse::Complete(State& state, Response response) {
    {
        std::lock_guard guard(state.lock);
        state.response = std::move(response);
    }
    state.done.notify_all();
}

bool AsyncResponse::isReady() const {
    if (!mState) return false;
    std::lock_guard guard(mState->lock);
    return mState->response.has_value();
}

bool AsyncResponse::waitFor(std::chrono::milliseconds timeout) const {
    if (!mState) return false;
    std::unique_lock guard(mState->lock);
    // The predicate covers spurious wakeups and a response stored before the wait began.
    return mState->done.wait_for(guard, timeout, [this] { return mState->response.has_value(); });
}

Response AsyncResponse::get() {
    if (!mState) {
        Response response;
        response.error = -1;
        response.errorMessage = "no request";
        return response;
    }
    // Taking the pointer out makes this object invalid at once, while the local copy keeps the
    // mutex alive until the guard, declared later, has released it.
    std::shared_ptr<State> state = std::move(mState);
    std::unique_lock guard(state->lock);
    state->done.wait(guard, [&] { return state->response.has_value(); });
    return std::move(*state->response);
}

} // namespace Tarn::Http
