#include "Tarn/Resource/AssimpImportCheck.h"

#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/AssimpConverter.h"

#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

namespace Tarn {

std::uint64_t AssimpImportCheck::timeLimitMs(std::uint64_t bytes) {
    return std::uint64_t(TIME_LIMIT_MS) + (bytes >> 20) * 1000;
}

std::size_t AssimpImportCheck::memoryLimit(std::uint64_t bytes) {
    const std::uint64_t most = std::numeric_limits<std::size_t>::max() / 2;
    const std::uint64_t grown = bytes > most / MEMORY_PER_BYTE ? most : bytes * MEMORY_PER_BYTE;
    return std::size_t(std::min<std::uint64_t>(most, MEMORY_LIMIT + grown));
}

AssimpImportCheck::Verdict AssimpImportCheck::check(const AssimpLoadRequest& request) {
    std::uint64_t bytes = request.size;
    if (!request.path.empty()) {
        std::error_code ec;
        bytes = std::filesystem::file_size(request.path, ec);
        if (ec) bytes = 0;
    }
    const std::string name = request.path.empty() ? "(model in memory)" : request.path;
    const std::uint64_t time = timeLimitMs(bytes);
    const std::size_t memory = memoryLimit(bytes);
    // The buffers the conversion fills in this process count against the same limit as the
    // import: nodes that each instance a mesh store it once each.
    const ChildProcessCheck::Result result = ChildProcessCheck::run(
            [&request, memory] {
                const std::unique_ptr<aiScene> scene = AssimpConverter::importScene(request).scene;
                return scene && scene->mRootNode &&
                       AssimpConverter::storedBytes(*scene) <= std::uint64_t(memory);
            },
            std::chrono::milliseconds(time), memory);
    switch (result) {
    case ChildProcessCheck::Result::Passed: return Verdict::Imports;
    case ChildProcessCheck::Result::Failed:
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderAssimp::load() -> no model read : {} (not a model the "
                               "importers read, or one that needs more than {} MiB)",
                               name, memory >> 20);
        return Verdict::NoScene;
    case ChildProcessCheck::Result::Crashed:
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderAssimp::load() -> damaged model : {} (the importer crashes "
                               "on it)",
                               name);
        return Verdict::Damaged;
    case ChildProcessCheck::Result::TimedOut:
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderAssimp::load() -> damaged model : {} (the importer takes "
                               "longer than {} s on it)",
                               name, time / 1000);
        return Verdict::Damaged;
    case ChildProcessCheck::Result::NotStarted: break;
    }
    Logger::Instance().Log(LogLevel::Warning,
                           "LoaderAssimp::load() -> model not read : {} (no process to check it "
                           "in)",
                           name);
    return Verdict::NotChecked;
}

} // namespace Tarn
