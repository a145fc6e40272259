#include "Tarn/Studio/Command/CommandBase.h"

#include "Tarn/Studio/Command/CommandHistory.h"
#include "Tarn/Studio/Command/CommandPool.h"

namespace Tarn::Studio {

CommandBase::~CommandBase() = default;

const char* CommandBase::name() const { return ""; }

const char* CommandBase::icon() const { return ""; }

bool CommandBase::redo() { return false; }

bool CommandBase::undo() { return false; }

bool CommandBase::merge(CommandBase*) { return false; }

bool CommandBase::isUndoable() const { return false; }

bool CommandBase::changesNothing() const { return false; }

bool CommandBase::changesDocument() const { return true; }

MergeTarget CommandBase::mergeTarget() const { return {}; }

bool CommandBase::MergeTargetsAgree(const CommandBase& entry, const CommandBase& newer) {
    const MergeTarget target = entry.mergeTarget();
    return target.empty() || target == newer.mergeTarget();
}

void CommandBase::submit(CommandExecutionList& execution, CommandProcessedList& processed,
                         CommandHistory& history, std::uint32_t action) {
    // An edit that changes nothing is run (harmlessly) but leaves the history as it is.
    if (isUndoable() && changesNothing()) {
        execution.push_back({this, action});
        processed.push_back(this);
        return;
    }
    enterHistory(execution, processed, history, action);
}

void CommandBase::enterHistory(CommandExecutionList& execution, CommandProcessedList& processed,
                               CommandHistory& history, std::uint32_t action) {
    execution.push_back({this, action});
    if (!isUndoable()) {
        processed.push_back(this);
        return;
    }
    // Within an open session, the current entry of the same session may absorb the command.
    // It is never offered a command that changes another object, nor one while its own redo
    // or undo still waits in this flush (the absorbed change would be applied twice).
    const CommandHistory::Entry* current = history.Current();
    if (current != nullptr && history.MergeOpen() && current->stamp == history.MergeStamp() &&
        current->command != nullptr && (current->command->flags & kRunPending) == 0 &&
        MergeTargetsAgree(*current->command, *this) && current->command->merge(this)) {
        if (changesDocument()) history.AdvanceCurrentVersion();
        processed.push_back(this);
        return;
    }
    history.Append(this);
}

void CommandBase::dispose(CommandPool& pool) {
    if ((flags & kOwnedByBatch) != 0) {
        return;
    }
    pool.Release(this);
}

} // namespace Tarn::Studio
