#include "Tarn/Core/ChildProcessCheck.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizers' runtime, when the program is built with one: its death callback runs on every
// error the sanitizers report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace Tarn {

namespace {

// The address space of this process in bytes, 0 when it cannot be read.
std::size_t AddressSpace() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? std::size_t(pages) * std::size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// What the child does before the check: crashes end it the default way, without a core file and
// without the program's own handlers; its address space grows by at most `memoryLimit`.
void PrepareChild(std::size_t memoryLimit) {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, SIG_DFL);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    if (memoryLimit > 0) {
        const rlim_t ceiling = rlim_t(AddressSpace()) + rlim_t(memoryLimit);
        rlimit space{ceiling, ceiling};
        ::setrlimit(RLIMIT_AS, &space);
    }
}

void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Waits for the child's report byte until the deadline: 1 or 0 as sent, -1 when the pipe
// closed without one, -2 when time ran out.
int AwaitReport(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -2;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) return -2;
        char report = 0;
        const ssize_t got = ::read(fd, &report, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return -1;
        return report == '1' ? 1 : 0;
    }
}

} // namespace

ChildProcessCheck::Result ChildProcessCheck::run(const std::function<bool()>& check,
                                                 std::chrono::milliseconds limit,
                                                 std::size_t memoryLimit) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return Result::NotStarted;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const pid_t child = ::fork();
    if (child < 0) {
        CloseQuietly(ends[0]);
        CloseQuietly(ends[1]);
        return Result::NotStarted;
    }
    if (child == 0) {
        PrepareChild(memoryLimit);
        ::close(ends[0]);
        char report = '0';
        try {
            report = check() ? '1' : '0';
        } catch (...) {
        }
        const ssize_t written = ::write(ends[1], &report, 1);
        // No exit handlers: they belong to the parent (libraries' clean-up, leak reports).
        ::_exit(written == 1 ? 0 : 1);
    }
    CloseQuietly(ends[1]);
    const int report = AwaitReport(ends[0], deadline);
    CloseQuietly(ends[0]);
    if (report == -2) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (report == -2) return Result::TimedOut;
    if (report < 0) return Result::Crashed;
    return report == 1 ? Result::Passed : Result::Failed;
}

} // namespace Tarn
