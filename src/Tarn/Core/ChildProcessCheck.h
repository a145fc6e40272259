#pragma once

#include <chrono>
#include <cstddef>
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
 *
 * The child may be given a memory limit: the address space it may add to what it inherited.
 * An allocation beyond it fails in the child (a library that sizes its buffers from a damaged
 * file then fails or crashes there), so the check cannot take the machine's memory. A crash in
 * the child ends it the default way, without a core file and without the crash handlers the
 * program installed (a sanitizer's death callback among them: a fuzzer's, which would record
 * the parent's input as its own failure).
 */
class ChildProcessCheck {
public:
    enum class Result {
        Passed,     // the check returned true
        Failed,     // the check returned false (or threw)
        Crashed,    // the child ended without a report (a signal, an abort, an exit)
        TimedOut,   // no report before the deadline: the child was killed
        NotStarted, // no child could be made (no pipe or no process)
    };

    /// Runs the check in a child; `memoryLimit` bytes of address space more than the child
    /// inherited (0: no limit).
    static Result run(const std::function<bool()>& check, std::chrono::milliseconds limit,
                      std::size_t memoryLimit = 0);
};

} // namespace Tarn
