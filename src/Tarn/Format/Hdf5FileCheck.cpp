#include "Tarn/Format/Hdf5FileCheck.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/HelperProgram.h"
#include "Tarn/Core/Logger.h"

namespace Tarn::Format {

namespace {

// A file as path, size and modification time.
using FileStamp = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>;

using Verdict = Hdf5FileCheck::Verdict;

// A file's verdict, and while its look runs the child that looks (null while a caller waits for
// it outside the lock).
struct Entry {
    Verdict verdict = Verdict::Pending;
    const char* why = "";
    std::unique_ptr<ChildProcessCheck::Running> child;
};

struct State {
    std::mutex lock;
    std::condition_variable settled;
    std::map<FileStamp, Entry> files;
};

// Never destroyed: a look may still be asked about while the program ends.
State& Shared() {
    static State* state = new State;
    return *state;
}

bool Stamp(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    stamp = FileStamp(path, std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec),
                      std::int64_t(info.st_mtim.tv_nsec));
    return true;
}

// Whether the file holds the HDF5 signature where the library looks for it: at byte 0 or at
// 512 times a power of two (after a user block).
bool LooksLikeHdf5(const std::string& path, std::int64_t size) {
    static const char signature[8] = {'\x89', 'H', 'D', 'F', '\r', '\n', '\x1a', '\n'};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool found = false;
    for (std::int64_t at = 0; !found && at + 8 <= size; at = at == 0 ? 512 : at * 2) {
        char bytes[8];
        found = std::fseek(file, long(at), SEEK_SET) == 0 && std::fread(bytes, 1, 8, file) == 8 &&
                std::memcmp(bytes, signature, 8) == 0;
    }
    std::fclose(file);
    return found;
}

// The helper program that takes the look in a process of its own, or empty when it is not
// there: beside the running program (as installed), or where the build put it.
const std::string& LookProgram() {
#ifdef TARN_HDF5_LOOK_PROGRAM
    static const std::string program =
            HelperProgram::find(Hdf5FileCheck::LOOK_PROGRAM, TARN_HDF5_LOOK_PROGRAM);
#else
    static const std::string program = HelperProgram::find(Hdf5FileCheck::LOOK_PROGRAM, nullptr);
#endif
    return program;
}

// Runs in the checking child: the look in the helper program, a fresh process whose memory holds
// nothing but the look. The library reads some damaged files past the end of its own buffers;
// whether that crashes depends on what lies there, which in a fork of the editor (a large heap)
// is mostly memory of the editor's, read without a fault. In the helper it reliably is the end
// of the heap. A crash of the helper ends this child without a report (a crash); without the
// helper the look runs here.
bool LookInHelper(const std::string& program, const std::string& path,
                  const std::string& memoryLimit, const std::string& seconds) {
    const int status = HelperProgram::run(
            {program, path, memoryLimit, seconds, std::to_string(long(::getpid()))});
    if (status == HelperProgram::NOT_STARTED) return Hdf5FileCheck::walk(path);
    if (status == Hdf5FileCheck::LOOK_SOUND) return true;
    if (status == Hdf5FileCheck::LOOK_DAMAGED) return false;
    ::_exit(1); // crashed (or the sanitizers reported): no report
}

void Settle(Entry& entry, ChildProcessCheck::Result result) {
    switch (result) {
    case ChildProcessCheck::Result::Passed: entry.verdict = Verdict::Sound; break;
    case ChildProcessCheck::Result::Failed:
        entry.verdict = Verdict::Damaged;
        entry.why = "the library cannot open it or walk its structure, or its lists, compounds "
                    "or attributes claim more than the file or their own records hold";
        break;
    case ChildProcessCheck::Result::Crashed:
        entry.verdict = Verdict::Damaged;
        entry.why = "the library crashes on it";
        break;
    case ChildProcessCheck::Result::TimedOut:
        entry.verdict = Verdict::Unchecked;
        entry.why = "the library did not finish reading its structure in time";
        break;
    case ChildProcessCheck::Result::NotStarted:
        entry.verdict = Verdict::Unchecked;
        entry.why = "no process to check it in";
        break;
    }
    entry.child.reset();
}

} // namespace

Hdf5FileCheck::Verdict Hdf5FileCheck::request(const std::string& path) {
    FileStamp stamp;
    // No such file: opening it fails the ordinary way; no HDF5 file: the readers say so.
    if (!Stamp(path, stamp) || !LooksLikeHdf5(path, std::get<1>(stamp))) return Verdict::Sound;
    State& state = Shared();
    std::unique_lock<std::mutex> lock(state.lock);
    auto found = state.files.find(stamp);
    if (found == state.files.end()) {
        lock.unlock();
        std::unique_ptr<ChildProcessCheck::Running> child;
        const std::string& program = LookProgram();
        if (!program.empty()) {
            // The helper limits its memory to its own size and the limit; the child's limit
            // (the editor's size and the limit) holds the walk when no helper can be started.
            const std::string memoryLimit = std::to_string(MEMORY_LIMIT);
            const std::string seconds = std::to_string(TIME_LIMIT_MS / 1000 + 5);
            child = ChildProcessCheck::start(
                    [program, path, memoryLimit, seconds] {
                        return LookInHelper(program, path, memoryLimit, seconds);
                    },
                    std::chrono::milliseconds(TIME_LIMIT_MS), MEMORY_LIMIT);
        } else {
            // The library's own start-up in this process, so the child does not redo it.
            H5open();
            child = ChildProcessCheck::start([path] { return Hdf5FileCheck::walk(path); },
                                             std::chrono::milliseconds(TIME_LIMIT_MS),
                                             MEMORY_LIMIT);
        }
        lock.lock();
        found = state.files.find(stamp);
        if (found != state.files.end()) return found->second.verdict; // another look was first
        found = state.files.emplace(stamp, Entry{}).first;
        found->second.child = std::move(child);
    }
    Entry& entry = found->second;
    ChildProcessCheck::Result result;
    if (entry.verdict == Verdict::Pending && entry.child && entry.child->poll(result)) {
        Settle(entry, result);
        state.settled.notify_all();
    }
    return entry.verdict;
}

bool Hdf5FileCheck::check(const std::string& path) {
    Verdict verdict = request(path);
    const char* why = "";
    FileStamp stamp;
    if (verdict != Verdict::Sound && Stamp(path, stamp)) {
        State& state = Shared();
        std::unique_lock<std::mutex> lock(state.lock);
        for (;;) {
            auto found = state.files.find(stamp);
            if (found == state.files.end()) break; // forgotten meanwhile: as the file was
            Entry& entry = found->second;
            verdict = entry.verdict;
            why = entry.why;
            if (verdict != Verdict::Pending) break;
            if (!entry.child) {
                state.settled.wait(lock); // another caller waits for this look
                continue;
            }
            // Waited for outside the lock; the child goes back into the entry afterwards.
            std::unique_ptr<ChildProcessCheck::Running> child = std::move(entry.child);
            lock.unlock();
            ChildProcessCheck::Result result;
            while (!child->poll(result, std::chrono::milliseconds(TIME_LIMIT_MS))) {
            }
            lock.lock();
            found = state.files.find(stamp);
            if (found == state.files.end()) {
                Entry settled;
                Settle(settled, result);
                verdict = settled.verdict;
                why = settled.why;
                break;
            }
            found->second.child = std::move(child);
            Settle(found->second, result);
            state.settled.notify_all();
        }
    }
    if (verdict == Verdict::Damaged) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Hdf5FileCheck::check() -> damaged file : {} ({})", path, why);
    } else if (verdict == Verdict::Unchecked) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Hdf5FileCheck::check() -> file could not be checked : {} ({})",
                               path, why);
    }
    return verdict == Verdict::Sound;
}


void Hdf5FileCheck::forget() {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.lock);
    for (auto it = state.files.begin(); it != state.files.end();) {
        // A look that a caller waits for outside the lock stays until it is settled.
        if (it->second.verdict == Verdict::Pending && !it->second.child) {
            ++it;
        } else {
            it = state.files.erase(it);
        }
    }
}

} // namespace Tarn::Format
