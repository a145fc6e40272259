/*
 * Locates a helper executable, starts it with an adjusted environment and waits for its result,
 * and lets the started program bind itself to its parent and cap its own resources. The calling
 * process uses find and then run, passing the found path as the first argument. The helper calls
 * prepare on its own side, with the process id it expects as its parent.
 */
#include "Tarn/Core/HelperProgram.h"
#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/LimitAddressSpace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tarn {

namespace {

// The length of an environment entry's name with its '=' (0 for an entry without one).
std::size_t NameLength(const char* entry) {
    const char* equals = std::strchr(entry, '=');
    return equals ? std::size_t(equals - entry) + 1 : 0;
}

} // namespace

std::string HelperProgram::find(const char* name, const char* built) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        // readlink writes no terminating NUL, so the returned length bounds the string.
        std::string beside(self, std::size_t(length));
        beside = beside.substr(0, beside.rfind('/') + 1) + name;
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
    if (built && ::access(built, X_OK) == 0) return std::string(built);
    return std::string();
}

int HelperProgram::run(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
    if (arguments.empty()) return NOT_STARTED;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // Both arrays borrow the caller's strings and need a closing null pointer.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::size_t name = NameLength(*entry);
        bool replaced = false;
        for (const std::string& added : environment) {
            // The compared name includes its '=': an added "LANG=C" drops an inherited "LANG=de"
            // but keeps "LANGUAGE=de".
            replaced = replaced || (name > 0 && added.compare(0, name, *entry, name) == 0);
        }
        if (!replaced) envp.push_back(*entry);
    }
    for (const std::string& added : environment) envp.push_back(const_cast<char*>(added.c_str()));
    envp.push_back(nullptr);
    pid_t helper = -1;
    // posix_spawn does not search PATH, so the first argument must be a path.
    if (::posix_spawn(&helper, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return NOT_STARTED;
    }
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0) {
        if (errno != EINTR) return CRASHED;
    }
    // Exit statuses lie in 0 to 255, so they cannot collide with the negative constants.
    return WIFEXITED(status) ? WEXITSTATUS(status) : CRASHED;
}

void HelperProgram::prepare(long parent, unsigned seconds, unsigned long long memoryLimit) {
    // Ends with the child that ran it (killed at its time limit), and not at all for another.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after the death signal is set: a parent that ended earlier would send none, but the
    // parent id has changed by then.
    if (long(::getppid()) != parent) ::_exit(2);
    // Its limit is processor time, as the child's; the clock's backstop ends one that waits.
    rlimit processor{rlim_t(seconds), rlim_t(seconds) + 1};
    ::setrlimit(RLIMIT_CPU, &processor);
    ::alarm(seconds * unsigned(ChildProcessCheck::BACKSTOP));
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    if (memoryLimit > 0) LimitAddressSpace(std::size_t(memoryLimit));
}

} // namespace Tarn
