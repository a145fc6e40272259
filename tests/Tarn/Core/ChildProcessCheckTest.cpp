// Checks run in a child process: what the parent learns when the check passes, fails, crashes
// or hangs, and that the parent goes on unharmed.

#include "Tarn/Core/ChildProcessCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using Tarn::ChildProcessCheck;
using Result = ChildProcessCheck::Result;
using namespace std::chrono_literals;

// A check that waits a minute without working.
bool SleepsAMinute() {
    std::this_thread::sleep_for(60s);
    return true;
}

TEST(ChildProcessCheck, ReportsHowTheCheckEnded) {
    int touched = 0;
    const struct {
        const char* name;
        std::function<bool()> check;
        Result expected;
    } cases[] = {
            {"passes", [] { return true; }, Result::Passed},
            {"fails", [] { return false; }, Result::Failed},
            // What the child changes stays in the child.
            {"writes", [&touched] { return ++touched == 1; }, Result::Passed},
            {"segfaults", [] { return std::raise(SIGSEGV) == 0 && false; }, Result::Crashed},
            {"aborts", []() -> bool { std::abort(); }, Result::Crashed},
            {"exits", []() -> bool { std::_Exit(0); }, Result::Crashed},
            {"throws", []() -> bool { throw std::runtime_error("no"); }, Result::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChildProcessCheck::run(c.check, 2s), c.expected);
    }
    EXPECT_EQ(touched, 0);
}

// A library that sizes its buffers from a damaged file must not take the machine's memory: the
// child may add only so much address space to what it inherited.
TEST(ChildProcessCheck, AChildGrowsOnlyByItsMemoryLimit) {
    const auto fill = [](std::size_t bytes) {
        return [bytes] {
            std::vector<char> block(bytes, 1);
            return block[bytes / 2] == 1;
        };
    };
    EXPECT_EQ(ChildProcessCheck::run(fill(8u << 20), 10s, 256u << 20), Result::Passed);
    // The allocation fails: thrown and reported (or, under a sanitizer's allocator, fatal).
    const Result beyond = ChildProcessCheck::run(fill(256u << 20), 10s, 32u << 20);
    EXPECT_TRUE(beyond == Result::Failed || beyond == Result::Crashed) << int(beyond);
    EXPECT_EQ(ChildProcessCheck::run(fill(256u << 20), 10s), Result::Passed); // no limit
}

// A caller that must not wait (the frame loop) starts the check and asks again later.
TEST(ChildProcessCheck, AStartedCheckIsAskedUntilItEnds) {
    const auto slow = [] {
        std::this_thread::sleep_for(300ms);
        return true;
    };
    auto running = ChildProcessCheck::start(slow, 10s);
    Result result = Result::NotStarted;
    EXPECT_FALSE(running->poll(result)); // still running: the answer comes at once
    while (!running->poll(result, 100ms)) {
    }
    EXPECT_EQ(result, Result::Passed);
    EXPECT_TRUE(running->poll(result)); // and stays
    EXPECT_EQ(result, Result::Passed);

    auto late = ChildProcessCheck::start(slow, 50ms);
    while (!late->poll(result, 1s)) {
    }
    EXPECT_EQ(result, Result::TimedOut);
    // One that is dropped while it runs is killed with it, without waiting for its end.
    const auto start = std::chrono::steady_clock::now();
    ChildProcessCheck::start(SleepsAMinute, 120s).reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

// A check that replies hands its bytes to the parent, only when it passed: what a failed or
// crashed child wrote is not taken for a result.
TEST(ChildProcessCheck, ARepliedCheckHandsItsBytesBackOnlyWhenItPassed) {
    std::string large(3u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = char(i * 7 + i / 4096);
    const auto writes = [](const std::string& bytes) {
        return [bytes](int reply) {
            return ::write(reply, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        };
    };
    const struct {
        const char* name;
        std::function<bool(int)> check;
        Result expected;
        std::string reply;
    } cases[] = {
            {"short", writes("scene"), Result::Passed, "scene"},
            {"large", writes(large), Result::Passed, large},
            {"nothing", [](int) { return true; }, Result::Passed, ""},
            {"fails", [](int reply) { return ::write(reply, "x", 1) == 2; }, Result::Failed, ""},
            {"crashes",
             [](int reply) -> bool {
                 if (::write(reply, "half", 4) == 4) std::abort();
                 return true;
             },
             Result::Crashed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto running = ChildProcessCheck::startWithReply(c.check, 10s);
        EXPECT_TRUE(running->reply().empty()); // nothing before the end
        Result result = Result::NotStarted;
        while (!running->poll(result, 1s)) {
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(running->reply() == c.reply);
        EXPECT_TRUE(running->reply() == c.reply); // and the same again
    }
}

// A lock another thread held at the fork stays locked in the child (the sanitizers' allocator
// of Debian's compiler is such a lock): the child waits on it for ever, and the check is started
// again instead of timing out; the thread lets go of it after a fiftieth of a second.
TEST(ChildProcessCheck, AChildStuckOnALockHeldAtTheForkIsStartedAgain) {
    std::mutex lock;
    std::promise<void> taken;
    std::thread holder([&] {
        std::lock_guard<std::mutex> held(lock);
        taken.set_value();
        std::this_thread::sleep_for(20ms);
    });
    taken.get_future().wait(); // the holder has the lock now
    const auto begin = std::chrono::steady_clock::now();
    const std::unique_ptr<ChildProcessCheck::Running> running = ChildProcessCheck::start(
            [&lock] {
                std::lock_guard<std::mutex> again(lock);
                return true;
            },
            20s);
    Result result = Result::NotStarted;
    while (!running->poll(result, 100ms)) {
    }
    holder.join();
    EXPECT_EQ(result, Result::Passed);
    EXPECT_GE(running->restarts(), 1);
    EXPECT_LE(running->restarts(), ChildProcessCheck::RESTARTS);
    // Found stuck long before its limit, not timed out at it.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 15s);
}

TEST(ChildProcessCheck, AHangingChildIsKilledAtTheDeadline) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ChildProcessCheck::run(SleepsAMinute, 200ms), Result::TimedOut);
    // Not a speed target: the parent must not wait for the child's own end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

// Works on the processor until this process has used `amount` of it.
void Spin(std::chrono::milliseconds amount) {
    const auto used = [] {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto until = used() + amount;
    volatile unsigned sink = 0;
    while (used() < until) {
        for (int i = 0; i < 10000; ++i) sink = sink + unsigned(i);
    }
}

// The limit is processor time: a check that works past it ends at it; one that waits without
// working ends at the backstop on the clock; one that a busy machine keeps waiting between its
// bits of work passes however long that takes on the clock.
TEST(ChildProcessCheck, TheLimitCountsTheChildsProcessorTime) {
    const auto spinner = [] {
        for (;;) Spin(1s);
        return true;
    };
    EXPECT_EQ(ChildProcessCheck::run(spinner, 300ms), Result::TimedOut);

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(ChildProcessCheck::run(SleepsAMinute, 300ms), Result::TimedOut);
    // Not at its processor limit (it used none) but at the backstop.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms * ChildProcessCheck::BACKSTOP);

    // 20 bits of 5 ms of work, each after a tenth of a second's wait: twice the limit on the
    // clock, a tenth of it in processor time.
    const auto slowed = [] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(100ms);
            Spin(5ms);
        }
        return true;
    };
    EXPECT_EQ(ChildProcessCheck::run(slowed, 1s), Result::Passed);
}

// A check whose work runs in a program it started and waits for (a helper program) uses the
// processor time of that program: it counts against the limit while the program runs.
TEST(ChildProcessCheck, AProgramTheChildStartedCountsAgainstItsLimit) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto check = [&ends] {
        const pid_t worker = ::fork();
        if (worker == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            Spin(400ms);
            const char done = 'w';
            if (::write(ends[1], &done, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        int status = 0;
        ::waitpid(worker, &status, 0);
        return true;
    };
    auto running = ChildProcessCheck::start(check, 60s);
    ::close(ends[1]);
    char done = 0;
    ASSERT_EQ(::read(ends[0], &done, 1), 1);
    ::close(ends[0]);
    // Counted in clock ticks, which sample the work: most of it at least.
    EXPECT_GE(running->processorTime(), 300ms);
    Result result = Result::NotStarted;
    EXPECT_FALSE(running->poll(result)); // still waiting for its worker
    running.reset();
}

} // namespace
