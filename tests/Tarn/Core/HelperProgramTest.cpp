// Helper programs a checking child runs a check in: how their ends reach the child, what they
// are given, and the limits they take on before their work.

#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/HelperProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Tarn::ChildProcessCheck;
using Tarn::HelperProgram;
using Result = ChildProcessCheck::Result;
using namespace std::chrono_literals;

TEST(HelperProgram, RunAnswersHowTheProgramEnded) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int expected;
    } cases[] = {
            {"exits 0", {"/bin/sh", "-c", "exit 0"}, 0},
            {"exits 3", {"/bin/sh", "-c", "exit 3"}, 3},
            {"crashes", {"/bin/sh", "-c", "kill -SEGV $$"}, HelperProgram::CRASHED},
            {"is killed", {"/bin/sh", "-c", "kill -KILL $$"}, HelperProgram::CRASHED},
            {"is missing", {"/nonexistent/tarn-helper"}, HelperProgram::NOT_STARTED},
            {"is not named", {}, HelperProgram::NOT_STARTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelperProgram::run(c.arguments), c.expected);
    }
}

// Entries given to the program take the place of the environment's entries of the same name;
// the rest of the environment reaches it as it is.
TEST(HelperProgram, RunAddsEnvironmentEntriesInPlaceOfTheirNames) {
    ::setenv("TARN_HELPER_KEPT", "kept", 1);
    ::setenv("TARN_HELPER_GIVEN", "before", 1);
    const std::vector<std::string> check = {
            "/bin/sh", "-c",
            "test \"$TARN_HELPER_KEPT\" = kept && test \"$TARN_HELPER_GIVEN\" = after && "
            "test \"$(env | grep -c '^TARN_HELPER_GIVEN=')\" = 1"};
    EXPECT_EQ(HelperProgram::run(check, {"TARN_HELPER_GIVEN=after"}), 0);
    EXPECT_EQ(HelperProgram::run(check), 1);
    ::unsetenv("TARN_HELPER_KEPT");
    ::unsetenv("TARN_HELPER_GIVEN");
}

TEST(HelperProgram, FindTakesTheBuiltProgramWhenNoneIsBesideThisOne) {
    EXPECT_EQ(HelperProgram::find("tarn-no-such-helper", "/bin/sh"), "/bin/sh");
    EXPECT_EQ(HelperProgram::find("tarn-no-such-helper", "/nonexistent/tarn-helper"), "");
    EXPECT_EQ(HelperProgram::find("tarn-no-such-helper", nullptr), "");
}

// prepare, as the program calls it first: its address space grows by the limit at most, and it
// ends at once when the process that started it is not the one it was told of.
TEST(HelperProgram, PrepareLimitsMemoryAndTiesTheProgramToItsParent) {
    const auto allocates = [](std::size_t bytes, bool ownParent) {
        return [bytes, ownParent] {
            HelperProgram::prepare(ownParent ? long(::getppid()) : long(::getppid()) + 1, 10,
                                   std::size_t(64) << 20);
            try {
                std::vector<char> block(bytes, 1);
                return block[bytes / 2] == 1;
            } catch (const std::bad_alloc&) {
                return false;
            }
        };
    };
    EXPECT_EQ(ChildProcessCheck::run(allocates(std::size_t(8) << 20, true), 10s), Result::Passed);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator ends the process on an allocation the limit refuses
    // instead of throwing.
    EXPECT_EQ(ChildProcessCheck::run(allocates(std::size_t(256) << 20, true), 10s),
              Result::Crashed);
#else
    EXPECT_EQ(ChildProcessCheck::run(allocates(std::size_t(256) << 20, true), 10s), Result::Failed);
#endif
    // Another parent: the program ends without its work (no report reaches the check).
    EXPECT_EQ(ChildProcessCheck::run(allocates(std::size_t(8) << 20, false), 10s), Result::Crashed);
}

} // namespace
