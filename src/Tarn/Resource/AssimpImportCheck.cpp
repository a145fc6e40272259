#include "Tarn/Resource/AssimpImportCheck.h"

#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/AssimpSceneTransfer.h"

#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

namespace Tarn {

namespace {

// How often a background import looks whether it was cancelled while its child runs.
constexpr std::chrono::milliseconds kCancelStep(20);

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
            [&request, memory](int reply) {
                const AssimpConverter::ImportedScene imported =
                        AssimpConverter::importScene(request);
                return imported.scene && imported.scene->mRootNode &&
                       AssimpConverter::storedBytes(*imported.scene) <= std::uint64_t(memory) &&
                       AssimpSceneTransfer::write(imported, reply);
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
