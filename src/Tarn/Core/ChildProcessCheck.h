#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace Tarn {

/**
 * Runs a check in a short-lived child process (a fork of this one) with a time limit, so that a
 * library that crashes or hangs on bad input takes only the child down. The child runs the
 * check and reports through a pipe; the parent waits until the limit and then kills it.
 *
 * The limit counts the processor time the child and the processes it started (a helper program
 * it waits for) have used, not the time on the clock: on a busy machine a check that needs a
 * second of work may take many seconds to get it, and is not a check that hangs. A child that
 * uses no processor time (blocked, or asleep) is still killed once BACKSTOP times its limit
 * have passed on the clock.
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
 * the parent's input as its own failure). Its allocations are filled with a pattern, so that a
 * library that reads memory it never wrote crashes there reliably. A child ends itself a second or
 * two after its processor time limit, and after its backstop on the clock, so that one the
 * program left behind (it ended while the check ran) does not hang on.
 *
 * A check may hand bytes back (a reply): it is given a file descriptor to write them into (an
 * anonymous file in memory, which the parent reads once the child has passed). Such a check does
 * the work itself, which the parent then does not repeat with the library: its allocations are
 * not filled with the pattern (which costs about a sixth of a large model's import). Checks may
 * be started from any thread; no child inherits the report pipe of another.
 *
 * A lock that another thread held at the fork stays locked in the child for ever (the child has
 * no such thread to let go of it): the sanitizers' allocator, which the runtime of Debian's
 * compiler does not guard across a fork, or any library's. A child found waiting on such a lock
 * (blocked in a futex wait, which in a process of one thread nothing can end) is killed and the
 * check started again, up to RESTARTS times, each with its full time limit; only a child that
 * works, or waits on anything else, for the whole limit has timed out.
 */
class ChildProcessCheck {
public:
    /// How often a check whose child was stuck on an inherited lock is started again.
    static constexpr int RESTARTS = 3;

    /// How many times its processor time limit a check may take on the clock.
    static constexpr int BACKSTOP = 4;

    enum class Result {
        Passed,     // the check returned true
        Failed,     // the check returned false (or threw)
        Crashed,    // the child ended without a report (a signal, an abort, an exit)
        TimedOut,   // no report before the deadline: the child was killed
        NotStarted, // no child could be made (no pipe or no process)
    };

    /// Runs the check in a child and waits for its end; `memoryLimit` bytes of address space
    /// more than the child inherited (0: no limit).
    static Result run(const std::function<bool()>& check, std::chrono::milliseconds limit,
                      std::size_t memoryLimit = 0);

    /**
     * A check running in its child, for a caller that must not wait (the frame loop): made by
     * start, asked with poll until it answers its result. Destroying it before then kills the
     * child. Asked from one thread at a time.
     */
    class Running {
    public:
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

        /// Waits at most `wait` for the child's end: false while it runs (the result untouched),
        /// true with the result once it has ended or its time ran out (then it was killed).
        bool poll(Result& result, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

        /// The bytes the check wrote into its reply, once it has Passed (empty before, for any
        /// other result and for a check without a reply). They stay valid while this lives.
        std::string_view reply();

        /// How often the check was started again after its child was stuck on a lock.
        int restarts() const { return mRestarts; }

        /// The processor time the running child has used so far, with the processes it started
        /// (those still running and those it has waited for); 0 once it has ended.
        std::chrono::milliseconds processorTime() const;

    private:
        friend class ChildProcessCheck;
        Running(std::function<bool(int reply)> check, int reply, std::chrono::milliseconds limit,
                std::size_t memoryLimit);
        /// Forks the child (again): false when no pipe or no process could be made.
        bool launch();
        /// Kills and reaps the child.
        void killChild();
        /// Whether the child waits on a lock no thread of its own can let go of.
        bool stuckOnInheritedLock() const;

        std::function<bool(int reply)> mCheck;
        std::chrono::milliseconds mLimit;
        std::size_t mMemoryLimit;
        int mPid = -1;
        int mReport = -1; // the pipe's end the child writes its report into
        int mReply;       // the child's reply file, -1 without one
        int mRestarts = 0;
        std::chrono::steady_clock::time_point mBackstop; // the limit on the clock
        bool mDone = false;
        Result mResult = Result::NotStarted;
        void* mMapped = nullptr; // the reply, mapped at the first reply()
        std::size_t mMappedSize = 0;
    };

    /// Starts the check in a child and returns at once; a check that could not be started
    /// answers NotStarted at its first poll.
    static std::unique_ptr<Running> start(const std::function<bool()>& check,
                                          std::chrono::milliseconds limit,
                                          std::size_t memoryLimit = 0);

    /// A check that replies: it writes its reply into the descriptor it is given (in the child)
    /// and the parent reads it through Running::reply. NotStarted also when no reply file can
    /// be made.
    static std::unique_ptr<Running> startWithReply(const std::function<bool(int reply)>& check,
                                                   std::chrono::milliseconds limit,
                                                   std::size_t memoryLimit = 0);

private:
    /// Forks the child that runs the check with the reply file (-1: none, which it then owns).
    static std::unique_ptr<Running> startLaunched(std::function<bool(int reply)> check, int reply,
                                                  std::chrono::milliseconds limit,
                                                  std::size_t memoryLimit);
};

} // namespace Tarn
