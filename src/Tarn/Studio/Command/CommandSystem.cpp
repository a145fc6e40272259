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

std::uint64_t CommandSystem::DocumentVersion() const {
    // Versions never repeat across histories; each is mixed with its manager's key so that the
    // sum does not depend on the order of the keyed map.
    const auto mix = [](std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    std::uint64_t version = mix(mMain.Version());
    for (const auto& [key, manager] : mKeyed) {
        if (const std::uint64_t v = manager->Version(); v != 0)
            version += mix(v ^ std::hash<std::string>{}(key));
    }
    return version;
}

} // namespace Tarn::Studio
