#include "Tarn/Studio/Command/CommandSystem.h"

namespace Tarn::Studio {

CommandSystem::CommandSystem() : mMain(mPool, CommandManager::kDefaultHistoryLimit) {
    mPool.Grow();
}

CommandSystem& CommandSystem::Instance() {
    // Never destroyed: commands alive at exit may refer to objects that are gone by then.
    static CommandSystem* system = new CommandSystem();
    return *system;
}

CommandManager& CommandSystem::GetManager(std::string_view key) {
    auto it = mKeyed.find(key);
    if (it == mKeyed.end()) {
        it = mKeyed.emplace(std::string(key), std::make_unique<CommandManager>(
                                                      mPool, CommandManager::kDefaultHistoryLimit))
                     .first;
    }
    return *it->second;
}

} // namespace Tarn::Studio
