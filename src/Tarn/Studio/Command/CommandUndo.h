#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio {

/**
 * Request to undo history entries down to a target: when the flush submits it, the entries
 * from the current one down to target + 1 are queued for undo (newest first) and the current
 * index becomes the target. A negative target means one step. Disposed at the end of the flush.
 */
class CommandUndo : public CommandBase {
public:
    explicit CommandUndo(std::int32_t target = -1) : mTarget(target) {}

    void submit(CommandExecutionList& execution, CommandProcessedList& processed,
                CommandHistory& history, std::uint32_t action) override;

    std::int32_t Target() const { return mTarget; }

private:
    std::int32_t mTarget;
};

/// Queues a one-step undo request on the main command manager (the undo shortcut).
void RequestUndo();

} // namespace Tarn::Studio
