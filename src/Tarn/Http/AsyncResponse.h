#pragma once

#include "Tarn/Http/Response.h"

#include <chrono>
#include <memory>

namespace Tarn::Http {

/**
 * The pending result of a request running on the HTTP thread pool. Polling never blocks; get()
 * waits. Dropping the object never waits either: the request finishes on its worker and its
 * result is discarded.
 */
class AsyncResponse {
public:
    AsyncResponse() = default;

    /// Whether this object stands for a request at all.
    bool valid() const { return mState != nullptr; }
    /// Whether the reply has arrived (false for an invalid object).
    bool isReady() const;
    /// Waits up to the given time; returns isReady().
    bool waitFor(std::chrono::milliseconds timeout) const;
    /// Waits for the reply and hands it over; the object becomes invalid. An invalid object gives
    /// an empty response with an error.
    Response get();

    struct State;
    /// Used by the request side: a new pending result and its completion.
    static AsyncResponse Pending(std::shared_ptr<State>& state);
    static void Complete(State& state, Response response);

private:
    std::shared_ptr<State> mState;
};

} // namespace Tarn::Http
