#include "Tarn/Resource/AssimpImportCheck.h"

#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/HelperProgram.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/WriteAll.h"
#include "Tarn/Resource/AssimpSceneTransfer.h"

#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

// With the address sanitizer the import runs in the checking child itself (see ImportProgram).
#if defined(__SANITIZE_ADDRESS__)
#define TARN_ASSIMP_IMPORT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_ASSIMP_IMPORT_SANITIZED 1
#endif
#endif
#ifndef TARN_ASSIMP_IMPORT_SANITIZED
#define TARN_ASSIMP_IMPORT_SANITIZED 0
#endif

namespace Tarn {

namespace {

// How often a background import looks whether it was cancelled while its child runs.
constexpr std::chrono::milliseconds kCancelStep(20);

// The import's own program, or empty when it is not there (or the build has the address
// sanitizer, whose allocator a memory limit on the program's address space would not hold).
const std::string& ImportProgram() {
#if defined(TARN_ASSIMP_IMPORT_PROGRAM) && !TARN_ASSIMP_IMPORT_SANITIZED
    static const std::string program =
            HelperProgram::find(AssimpImportCheck::IMPORT_PROGRAM, TARN_ASSIMP_IMPORT_PROGRAM);
#else
    static const std::string program;
#endif
    return program;
}

// The environment entry that gives the program's heap the machine's large pages, after the
// tunables this process was given.
std::string LargePagesEntry() {
    const char* given = std::getenv("GLIBC_TUNABLES");
    std::string entry = "GLIBC_TUNABLES=";
    if (given && *given) entry.append(given).append(":");
    return entry + "glibc.malloc.hugetlb=1";
}

// Runs in the checking child: the import in the program, which writes the scene into the reply.
// A model from memory goes to the program in an anonymous file. A crash of the program ends this
// child without a report (a crash); when the program cannot be started the import runs here.
bool ImportInProgram(const std::string& program, const AssimpLoadRequest& request,
                     std::size_t memory, std::uint64_t time, int reply) {
    int input = -1;
    if (request.path.empty()) {
        input = ::memfd_create("tarn-model-bytes", 0);
        if (input < 0 || !WriteAll(input, request.data, request.size) ||
            ::lseek(input, 0, SEEK_SET) != 0) {
            return AssimpSceneTransfer::importAndWrite(request, memory, reply);
        }
    }
    // The reply is closed on exec; the program writes into a copy that is not.
    const int replyCopy = ::dup(reply);
    if (replyCopy < 0) return AssimpSceneTransfer::importAndWrite(request, memory, reply);
    const int status =
            HelperProgram::run({program, request.path, request.formatHint, std::to_string(input),
                                std::to_string(replyCopy), std::to_string(memory),
                                std::to_string(time / 1000 + 2), std::to_string(long(::getpid()))},
                               {LargePagesEntry()});
    if (status == HelperProgram::NOT_STARTED) {
        return AssimpSceneTransfer::importAndWrite(request, memory, reply);
    }
    if (status == AssimpImportCheck::IMPORT_WRITTEN) return true;
    if (status == AssimpImportCheck::IMPORT_NO_SCENE) return false;
    ::_exit(1); // crashed: no report
}

// Runs the request's import in a child that hands the scene back, asking `cancelled` between
// waits; logs the reason of every verdict but Imports.
AssimpImportCheck::Outcome ImportInChild(const AssimpLoadRequest& request,
                                         const std::function<bool()>& cancelled) {
    std::uint64_t bytes = request.size;
    if (!request.path.empty()) {
        std::error_code ec;
        bytes = std::filesystem::file_size(request.path, ec);
        if (ec) bytes = 0;
    }
    const std::string name = request.path.empty() ? "(model in memory)" : request.path;
    const std::uint64_t time = AssimpImportCheck::timeLimitMs(bytes);
    const std::size_t memory = AssimpImportCheck::memoryLimit(bytes);
    // The buffers the conversion fills in the editor's process count against the same limit as
    // the import: nodes that each instance a mesh store it once each.
    const std::unique_ptr<ChildProcessCheck::Running> child = ChildProcessCheck::startWithReply(
            [&request, memory, time](int reply) {
                return AssimpImportCheck::importInChild(request, memory, time, reply);
            },
            std::chrono::milliseconds(time), memory);
    ChildProcessCheck::Result result = ChildProcessCheck::Result::NotStarted;
    AssimpImportCheck::Outcome outcome;
    while (!child->poll(result, kCancelStep)) {
        if (cancelled()) return outcome; // the child goes with its Running
    }
    using Verdict = AssimpImportCheck::Verdict;
    switch (result) {
    case ChildProcessCheck::Result::Passed:
        outcome.imported = AssimpSceneTransfer::read(child->reply());
        if (outcome.imported.scene) {
            outcome.verdict = Verdict::Imports;
            return outcome;
        }
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderAssimp::load() -> model not read : {} (its imported scene "
                               "could not be handed over)",
                               name);
        return outcome;
    case ChildProcessCheck::Result::Failed:
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderAssimp::load() -> no model read : {} (not a model the "
                               "importers read, or one that needs more than {} MiB)",
                               name, memory >> 20);
        outcome.verdict = Verdict::NoScene;
        return outcome;
    case ChildProcessCheck::Result::Crashed:
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderAssimp::load() -> damaged model : {} (the importer crashes "
                               "on it)",
                               name);
        outcome.verdict = Verdict::Damaged;
        return outcome;
    case ChildProcessCheck::Result::TimedOut:
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderAssimp::load() -> damaged model : {} (the importer takes "
                               "longer than {} s on it)",
                               name, time / 1000);
        outcome.verdict = Verdict::Damaged;
        return outcome;
    case ChildProcessCheck::Result::NotStarted: break;
    }
    Logger::Instance().Log(LogLevel::Warning,
                           "LoaderAssimp::load() -> model not read : {} (no process to check it "
                           "in)",
                           name);
    return outcome;
}

} // namespace

bool AssimpImportCheck::importInChild(const AssimpLoadRequest& request, std::size_t memoryLimit,
                                      std::uint64_t timeLimitMs, int reply) {
    const std::string& program = ImportProgram();
    if (program.empty()) return AssimpSceneTransfer::importAndWrite(request, memoryLimit, reply);
    return ImportInProgram(program, request, memoryLimit, timeLimitMs, reply);
}

std::uint64_t AssimpImportCheck::timeLimitMs(std::uint64_t bytes) {
    return std::uint64_t(TIME_LIMIT_MS) + (bytes >> 20) * 1000;
}

std::size_t AssimpImportCheck::memoryLimit(std::uint64_t bytes) {
    const std::uint64_t most = std::numeric_limits<std::size_t>::max() / 2;
    const std::uint64_t grown = bytes > most / MEMORY_PER_BYTE ? most : bytes * MEMORY_PER_BYTE;
    return std::size_t(std::min<std::uint64_t>(most, MEMORY_LIMIT + grown));
}

AssimpImportCheck::Outcome AssimpImportCheck::import(const AssimpLoadRequest& request) {
    return ImportInChild(request, [] { return false; });
}

std::unique_ptr<AssimpImportCheck::Background>
AssimpImportCheck::start(const AssimpLoadRequest& request) {
    std::unique_ptr<Background> background(new Background());
    background->mRequest = request;
    if (request.path.empty() && request.data && request.size > 0) {
        background->mBytes.assign(static_cast<const char*>(request.data), request.size);
        background->mRequest.data = background->mBytes.data();
    }
    Background* running = background.get();
    background->mThread = std::thread([running] { running->run(); });
    return background;
}

void AssimpImportCheck::Background::run() {
    mOutcome =
            ImportInChild(mRequest, [this] { return mCancelled.load(std::memory_order_relaxed); });
    mDone.store(true, std::memory_order_release);
}

AssimpImportCheck::Background::~Background() {
    mCancelled.store(true, std::memory_order_relaxed);
    if (mThread.joinable()) mThread.join();
}

AssimpImportCheck::Outcome AssimpImportCheck::Background::take() {
    if (!done()) return {};
    Outcome outcome = std::move(mOutcome);
    mOutcome = Outcome{};
    return outcome;
}

} // namespace Tarn
