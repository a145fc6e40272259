#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio {

/**
 * Request to redo history entries up to a target: when the flush submits it, the entries after
 * the current one up to the target are queued for redo (oldest first) and the current index
 * becomes the target. A negative target means one step; a target past the last entry means
 * the last entry. Disposed at the end of the flush.
 */
class CommandRedo : public CommandBase {
public:
    explicit CommandRedo(std::int32_t target = -1) : mTarget(target) {}

    void submit(CommandExecutionList& execution, CommandProcessedList& processed,
                CommandHistory& history, std::uint32_t action) override;

    std::int32_t Target() const { return mTarget; }

private:
    std::int32_t mTarget;
};

/// Queues a one-step redo request on the main command manager (the redo shortcut).
void RequestRedo();

} // namespace Tarn::Studio
