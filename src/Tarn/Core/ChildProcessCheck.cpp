#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/LimitAddressSpace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizers' runtime, when the program is built with one: its death callback runs on every
// error the sanitizers report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace Tarn {

namespace {

// What the child does before the check: crashes end it the default way, without a core file and
// without the program's own handlers; it ends itself a little after its processor time limit,
// and after its backstop on the clock; its address
// space grows by at most `memoryLimit`; with `fill`, memory it allocates or frees is filled with
// a pattern, so that a library that reads memory it never wrote crashes there every time (as
// under the sanitizers) rather than by the chance of what the memory held.
void PrepareChild(std::size_t memoryLimit, std::chrono::milliseconds limit, bool fill) {
    if (fill) ::mallopt(M_PERTURB, 0xbe);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) {
        std::signal(signal, SIG_DFL);
    }
    // A child that outlives its parent (the program ended while it ran) still ends at its
    // limits: no one else would kill it.
    const long long seconds = limit.count() / 1000 + 2;
    ::alarm(unsigned(std::max<long long>(1, seconds * ChildProcessCheck::BACKSTOP)));
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    rlimit processor{rlim_t(seconds), rlim_t(seconds + 1)};
    ::setrlimit(RLIMIT_CPU, &processor);
    if (memoryLimit > 0) LimitAddressSpace(memoryLimit);
}

void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Waits at most `wait` for the child's report byte: 1 or 0 as sent, -1 when the pipe closed
// without one, -2 when none came in that time.
int AwaitReport(int fd, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(std::max<long long>(left.count(), 0)));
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

// The processor time (in clock ticks) of a process and of the processes it started: its own,
// that of the children it has waited for (from its "stat"), and that of each child still
// running (found through the "children" list of each of its threads).
long long TreeTicks(int pid, int depth = 0) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::FILE* stat = std::fopen((proc + "/stat").c_str(), "r");
    if (!stat) return 0;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!read) return 0;
    // The command's name in parentheses may hold anything: the fields follow its last ')'.
    const char* fields = std::strrchr(line, ')');
    if (!fields) return 0;
    unsigned long long user = 0, system = 0;
    long long childrenUser = 0, childrenSystem = 0;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime
    if (std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld",
                    &user, &system, &childrenUser, &childrenSystem) != 4) {
        return 0;
    }
    long long ticks = (long long)(user + system) + childrenUser + childrenSystem;
    // A check's helpers start no deep trees; the bound keeps a looping list finite.
    if (depth >= 8) return ticks;
    DIR* tasks = ::opendir((proc + "/task").c_str());
    if (!tasks) return ticks;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::FILE* list = std::fopen((proc + "/task/" + task->d_name + "/children").c_str(), "r");
        if (!list) continue;
        int child = 0;
        while (std::fscanf(list, "%d", &child) == 1) ticks += TreeTicks(child, depth + 1);
        std::fclose(list);
    }
    ::closedir(tasks);
    return ticks;
}

void Reap(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Held from the making of a report pipe until the parent has closed its copy of the writing
// end: a child forked meanwhile by another thread would keep that end open, and a crash of the
// first child would then go unnoticed until the second ended.
std::mutex& ForkMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

ChildProcessCheck::Running::Running(std::function<bool(int reply)> check, int reply,
                                    std::chrono::milliseconds limit, std::size_t memoryLimit)
    : mCheck(std::move(check)), mLimit(limit), mMemoryLimit(memoryLimit), mReply(reply),
      mBackstop(std::chrono::steady_clock::now() + limit * BACKSTOP) {}

ChildProcessCheck::Running::~Running() {
    if (!mDone) killChild();
    if (mMapped) ::munmap(mMapped, mMappedSize);
    CloseQuietly(mReport);
    CloseQuietly(mReply);
}

void ChildProcessCheck::Running::killChild() {
    if (mPid > 0) {
        ::kill(mPid, SIGKILL);
        Reap(mPid);
    }
    mPid = -1;
}

bool ChildProcessCheck::Running::launch() {
    CloseQuietly(mReport);
    mReport = -1;
    mBackstop = std::chrono::steady_clock::now() + mLimit * BACKSTOP;
    if (mReply >= 0) {
        // What a child killed before its end wrote is not part of the next one's reply.
        if (::ftruncate(mReply, 0) != 0 || ::lseek(mReply, 0, SEEK_SET) != 0) return false;
    }
    std::unique_lock<std::mutex> forking(ForkMutex());
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        CloseQuietly(ends[0]);
        CloseQuietly(ends[1]);
        return false;
    }
    if (child == 0) {
        // A check that replies did the work the parent would otherwise repeat: the parent only
        // reads the reply, so memory the library read unwritten cannot reach it through the
        // library, and the fill would cost a sixth of a large import.
        PrepareChild(mMemoryLimit, mLimit, mReply < 0);
        ::close(ends[0]);
        char report = '0';
        try {
            report = mCheck(mReply) ? '1' : '0';
        } catch (...) {
        }
        const ssize_t written = ::write(ends[1], &report, 1);
        // No exit handlers: they belong to the parent (libraries' clean-up, leak reports).
        ::_exit(written == 1 ? 0 : 1);
    }
    CloseQuietly(ends[1]);
    mPid = child;
    mReport = ends[0];
    return true;
}

bool ChildProcessCheck::Running::stuckOnInheritedLock() const {
    // Only a child with its one thread in a futex wait can never be woken: a check that starts
    // threads of its own waits for them in the same call.
    const std::string proc = "/proc/" + std::to_string(mPid);
    std::FILE* status = std::fopen((proc + "/status").c_str(), "r");
    if (!status) return false;
    char line[256];
    long threads = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "Threads: %ld", &threads) == 1) break;
    }
    std::fclose(status);
    if (threads != 1) return false;
    // Its system call as the kernel shows it, the number first.
    const std::string path = proc + "/syscall";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    long number = -1;
    const bool read = std::fscanf(file, "%ld", &number) == 1;
    std::fclose(file);
    return read && number == SYS_futex;
}

std::chrono::milliseconds ChildProcessCheck::Running::processorTime() const {
    if (mPid <= 0) return std::chrono::milliseconds(0);
    static const long perSecond = std::max(1L, ::sysconf(_SC_CLK_TCK));
    return std::chrono::milliseconds(TreeTicks(mPid) * 1000 / perSecond);
}

std::string_view ChildProcessCheck::Running::reply() {
    if (!mDone || mResult != Result::Passed || mReply < 0) return {};
    if (!mMapped) {
        struct stat info {};
        if (::fstat(mReply, &info) != 0 || info.st_size <= 0) return {};
        void* mapped =
                ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, mReply, 0);
        if (mapped == MAP_FAILED) return {};
        mMapped = mapped;
        mMappedSize = std::size_t(info.st_size);
    }
    return std::string_view(static_cast<const char*>(mMapped), mMappedSize);
}

bool ChildProcessCheck::Running::poll(Result& result, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!mDone) {
        if (mPid <= 0) {
            mResult = Result::NotStarted;
            mDone = true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto used = processorTime();
        // The processor time still left is not used up faster than on the clock by a child of
        // one thread; one that starts more is looked at again after a quarter of a second.
        const auto left =
                std::min(std::chrono::duration_cast<std::chrono::milliseconds>(mBackstop - now),
                         mLimit - used);
        const auto waitLeft = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // Whether the child is stuck, and the processor time it has used, are looked at after
        // every quarter of a second of waiting for its report (and at every poll that does not
        // wait).
        const auto step = std::clamp(std::min(waitLeft, left), std::chrono::milliseconds(0),
                                     std::chrono::milliseconds(250));
        const int report = AwaitReport(mReport, step);
        if (report == -2 && mRestarts < RESTARTS && stuckOnInheritedLock()) {
            killChild();
            ++mRestarts;
            if (!launch()) killChild(); // answers NotStarted
            continue;
        }
        const bool late = report == -2 && (std::chrono::steady_clock::now() >= mBackstop ||
                                           processorTime() >= mLimit);
        if (report == -2 && !late) {
            if (std::chrono::steady_clock::now() < until) continue;
            return false;
        }
        if (late) ::kill(mPid, SIGKILL);
        Reap(mPid);
        mPid = -1;
        mResult = late          ? Result::TimedOut
                  : report < 0  ? Result::Crashed
                  : report == 1 ? Result::Passed
                                : Result::Failed;
        mDone = true;
    }
    result = mResult;
    return true;
}

std::unique_ptr<ChildProcessCheck::Running>
ChildProcessCheck::start(const std::function<bool()>& check, std::chrono::milliseconds limit,
                         std::size_t memoryLimit) {
    return startLaunched([check](int) { return check(); }, -1, limit, memoryLimit);
}

std::unique_ptr<ChildProcessCheck::Running>
ChildProcessCheck::startWithReply(const std::function<bool(int reply)>& check,
                                  std::chrono::milliseconds limit, std::size_t memoryLimit) {
    const int reply = ::memfd_create("tarn-check-reply", MFD_CLOEXEC);
    if (reply < 0) return std::unique_ptr<Running>(new Running(check, -1, limit, memoryLimit));
    return startLaunched(check, reply, limit, memoryLimit);
}

std::unique_ptr<ChildProcessCheck::Running>
ChildProcessCheck::startLaunched(std::function<bool(int reply)> check, int reply,
                                 std::chrono::milliseconds limit, std::size_t memoryLimit) {
    std::unique_ptr<Running> running(new Running(std::move(check), reply, limit, memoryLimit));
    if (!running->launch()) running->killChild(); // answers NotStarted
    return running;
}

ChildProcessCheck::Result ChildProcessCheck::run(const std::function<bool()>& check,
                                                 std::chrono::milliseconds limit,
                                                 std::size_t memoryLimit) {
    const std::unique_ptr<Running> running = start(check, limit, memoryLimit);
    Result result = Result::NotStarted;
    while (!running->poll(result, limit)) {
    }
    return result;
}

} // namespace Tarn
