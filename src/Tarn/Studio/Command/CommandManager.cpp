/*
 * Commands wait in mPending until Flush takes the whole list, lets each submit itself to the
 * history, and then runs the redo and undo entries those submits put in mExecution. What ends up
 * in mProcessed is disposed last, after every run, so a command can safely sit in both lists.
 * Batches add no path of their own: BeginBatch and EndBatch queue marker commands that take effect
 * in queue order during the submit pass.
 */
#include "Tarn/Studio/Command/CommandManager.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Command/CommandBatch.h"
#include "Tarn/Studio/Command/CommandCloseMergeSession.h"
#include "Tarn/Studio/Command/CommandOpenMergeSession.h"
#include "Tarn/Studio/Command/CommandSystem.h"

namespace Tarn::Studio {

CommandManager::CommandManager(CommandPool& pool, std::uint32_t historyLimit)
    : mPool(&pool), mHistory(pool, historyLimit) {}

CommandManager::~CommandManager() = default;

CommandManager& CommandManager::Get() { return CommandSystem::Instance().MainManager(); }

void CommandManager::Queue(CommandBase* command, std::uint32_t action) {
    if (command == nullptr) {
        return;
    }
    mPending.push_back({command, action});
}

CommandOpenMergeSession* CommandManager::OpenMergeSession() {
    return Push<CommandOpenMergeSession>(CommandAction::Redo);
}

void CommandManager::CloseMergeSession(std::uint32_t action) {
    Push<CommandCloseMergeSession>(action);
}

bool CommandManager::BeginBatch(const char* name, const char* icon) {
    // Two nested calls take the depth from 0 to 2, but only the first sees 0 and queues markers;
    // the matching EndBatch calls bring it back to 0, and only the last one queues the close.
    if (mBatchDepth++ != 0) {
        return false;
    }
    // The session marker must precede the batch, because Flush submits in queue order and the
    // batch has to find the session open.
    Push<CommandOpenMergeSession>(CommandAction::Redo);
    Push<CommandBatch>(CommandAction::Applied, name, icon);
    return true;
}

bool CommandManager::EndBatch() {
    if (mBatchDepth <= 0) {
        return false;
    }
    if (--mBatchDepth != 0) {
        return false;
    }
    Push<CommandCloseMergeSession>(CommandAction::Applied);
    return true;
}

void CommandManager::Flush() {
    if (mFlushing) {
        Logger::Instance().Log(LogLevel::Warning,
                               "CommandManager::Flush() -> called inside a flush : {} pending",
                               mPending.size());
        return;
    }
    mFlushing = true;

    // Take the queue: whatever is queued from here on waits for the next flush.
    mSubmitting.swap(mPending);
    // The history holds this list only until the runs are over; it is detached before the disposal
    // loop walks the list.
    mHistory.SetDeferredDisposal(&mProcessed);
    for (const QueuedCommand& queued : mSubmitting) {
        const std::size_t first = mExecution.size();
        queued.command->submit(mExecution, mProcessed, mHistory, queued.action);
        // One submit can add several entries, as an undo over many steps does, so everything from
        // first onwards is flagged. The flag is cleared just before the command runs.
        for (std::size_t i = first; i < mExecution.size(); ++i) {
            if (mExecution[i].action == CommandAction::Redo ||
                mExecution[i].action == CommandAction::Undo) {
                mExecution[i].command->flags |= CommandBase::kRunPending;
            }
        }
    }
    mSubmitting.clear();

    for (std::size_t i = 0; i < mExecution.size(); ++i) {
        const QueuedCommand queued = mExecution[i];
        queued.command->flags &= ~CommandBase::kRunPending;
        if (queued.action == CommandAction::Redo) {
            queued.command->redo();
        } else if (queued.action == CommandAction::Undo) {
            queued.command->undo();
        }
    }
    mExecution.clear();
    mHistory.SetDeferredDisposal(nullptr);

    // The size is read again on each turn, so a command appended during a dispose call is handled
    // here too.
    for (std::size_t i = 0; i < mProcessed.size(); ++i) {
        mProcessed[i]->dispose(*mPool);
    }
    mProcessed.clear();
    mFlushing = false;
}

void CommandManager::Reset() {
    mHistory.Clear();
    // Pending commands have not been through submit, so they go straight back to the pool.
    for (const QueuedCommand& queued : mPending) {
        mPool->Release(queued.command);
    }
    mPending.clear();
    if (mFlushing) {
        // The running flush still holds its execution and processed lists; it disposes them.
        return;
    }
    for (CommandBase* command : mProcessed) {
        mPool->Release(command);
    }
    mProcessed.clear();
    mExecution.clear();
}

// Undoing the oldest entry leaves the index at -1 while the history still has entries, so both
// tests are needed.
bool CommandManager::CanUndo() const { return !mHistory.Empty() && mHistory.CurrentIndex() >= 0; }

bool CommandManager::CanRedo() const {
    return !mHistory.Empty() && mHistory.CurrentIndex() < mHistory.Size() - 1;
}

} // namespace Tarn::Studio
