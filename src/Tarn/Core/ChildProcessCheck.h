#pragma once

#include <chrono>
#include <functional>

namespace Tarn {

/**
 * Runs a check in a short-lived child process (a fork of this one) with a time limit, so that a
 * library that crashes or hangs on bad input takes only the child down. The child runs the
 * check and reports through a pipe; the parent waits until the deadline and then kills it.
 *
 * The child has only the calling thread: the check may call the library under test and
 * allocate, but must not take locks other threads may have held at the fork (the logger's
 * among them) and must not touch shared state it expects to see afterwards.
 */
class ChildProcessCheck {
public:
    enum class Result {
        Passed,     // the check returned true
        Failed,     // the check returned false
        Crashed,    // the child ended without a report (a signal, an abort, an exit)
        TimedOut,   // no report before the deadline: the child was killed
        NotStarted, // no child could be made (no pipe or no process)
    };

    static Result run(const std::function<bool()>& check, std::chrono::milliseconds limit);
};

} // namespace Tarn
