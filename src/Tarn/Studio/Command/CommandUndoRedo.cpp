/*
 * Undo and redo requests only plan the work: submit turns the index range into execution entries
 * and moves the history's index, and the flush runs those entries later.
 */
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"

#include "Tarn/Studio/Command/CommandHistory.h"
#include "Tarn/Studio/Command/CommandManager.h"

namespace Tarn::Studio {

void CommandUndo::submit(CommandExecutionList& execution, CommandProcessedList& processed,
                         CommandHistory& history, std::uint32_t) {
    const std::int32_t current = history.CurrentIndex();
    const std::int32_t target = mTarget < 0 ? current - 1 : mTarget;
    if (current >= 0 && target < current) {
        // From current 4 to target 1 this queues 4, 3 and 2, leaving entry 1 applied.
        for (std::int32_t i = current; i > target; --i) {
            execution.push_back({history.CommandAt(i), CommandAction::Undo});
        }
        // Moved before anything has run, so a second request in the same flush starts from the new
        // index.
        history.SetCurrentIndex(target);
    }
    processed.push_back(this);
}

void CommandRedo::submit(CommandExecutionList& execution, CommandProcessedList& processed,
                         CommandHistory& history, std::uint32_t) {
    const std::int32_t current = history.CurrentIndex();
    const std::int32_t count = history.Size();
    // With 5 entries, target 9 becomes 4; a single step from index 4 gives 5, which fails the
    // check below and queues nothing.
    const std::int32_t end = mTarget < 0 ? current + 1 : (mTarget < count ? mTarget : count - 1);
    if (end < count && current < end) {
        for (std::int32_t i = current + 1; i <= end; ++i) {
            execution.push_back({history.CommandAt(i), CommandAction::Redo});
        }
        history.SetCurrentIndex(end);
    }
    processed.push_back(this);
}

void RequestUndo() { CommandManager::Get().Push<CommandUndo>(CommandAction::Redo, -1); }

void RequestRedo() { CommandManager::Get().Push<CommandRedo>(CommandAction::Redo, -1); }

} // namespace Tarn::Studio
