#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandPool.h"

namespace Tarn::Studio {

/**
 * The program's command managers and the pool they share. Created on first use (also during
 * static initialisation) and kept until the process ends; the commands still live then are
 * not destroyed.
 */
class CommandSystem {
public:
    static CommandSystem& Instance();

    /// The editor's manager (history limit 32).
    CommandManager& MainManager() { return mMain; }
    /// The manager registered under the key, created (history limit 32) on the first call.
    /// Keys are compared by their characters; the state-machine editor uses "VisualFSM".
    CommandManager& GetManager(std::string_view key);
    CommandPool& Pool() { return mPool; }
    /**
     * The document's version over every manager's history (the main one and the keyed ones,
     * whose state machines are saved with the project too): equal values mean that no manager
     * has a change of the document between them that was not undone. O(managers).
     */
    std::uint64_t DocumentVersion() const;

    CommandSystem(const CommandSystem&) = delete;
    CommandSystem& operator=(const CommandSystem&) = delete;

private:
    CommandSystem();
    ~CommandSystem() = default;

    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };

    CommandPool mPool; // declared first: the managers refer to it
    CommandManager mMain;
    std::unordered_map<std::string, std::unique_ptr<CommandManager>, KeyHash, std::equal_to<>>
            mKeyed;
};

} // namespace Tarn::Studio
