#pragma once

#include <string>
#include <vector>

namespace Tarn {

/**
 * A small program of the project's own, built beside the editor, that a checking child
 * (ChildProcessCheck) runs a check in: a fresh process whose memory holds nothing but the
 * check's, where a fork of the editor holds a copy of the editor's (its heap shared page by page
 * until either writes it, the pages the check allocates mostly chunks the editor freed).
 *
 * The child starts the program and waits for it (run); the program, before its work, ties itself
 * to the child and takes on the child's limits (prepare). A child killed at its time limit takes
 * the program with it.
 */
class HelperProgram {
public:
    /// What run answers for a program that ended by a signal (a crash), and for one that could
    /// not be started.
    static constexpr int CRASHED = -1;
    static constexpr int NOT_STARTED = -2;

    /// The program `name` beside the running program (as installed), else at `built` (where the
    /// build put it; null for none); empty when neither is there.
    static std::string find(const char* name, const char* built);

    /**
     * Runs in the checking child: starts the program (its path first among the arguments) with
     * this process's environment and `environment`'s entries added ("NAME=value", each in place
     * of an entry of the same name), and waits for its end. Its exit status, CRASHED or
     * NOT_STARTED. The program inherits the descriptors that are not closed on exec.
     */
    static int run(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {});

    /**
     * Runs in the program before its work: it ends with the process that started it, and at
     * once when that is no longer `parent`; it ends itself after `seconds` of processor time
     * (or ChildProcessCheck::BACKSTOP times as many on the clock); a crash writes no
     * core file; and its address space grows by at most `memoryLimit` bytes (0: no limit).
     */
    static void prepare(long parent, unsigned seconds, unsigned long long memoryLimit);
};

} // namespace Tarn
