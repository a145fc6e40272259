// Checks run in a child process: what the parent learns when the check passes, fails, crashes
// or hangs, and that the parent goes on unharmed.

#include "Tarn/Core/ChildProcessCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using Tarn::ChildProcessCheck;
using Result = ChildProcessCheck::Result;
using namespace std::chrono_literals;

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChildProcessCheck::run(c.check, 2s), c.expected);
    }
    EXPECT_EQ(touched, 0);
}

TEST(ChildProcessCheck, AHangingChildIsKilledAtTheDeadline) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ChildProcessCheck::run(
                      [] {
                          std::this_thread::sleep_for(60s);
                          return true;
                      },
                      200ms),
              Result::TimedOut);
    // Not a speed target: the parent must not wait for the child's own end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

} // namespace
