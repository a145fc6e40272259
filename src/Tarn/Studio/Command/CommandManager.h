#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/Command/CommandHistory.h"
#include "Tarn/Studio/Command/CommandPool.h"

namespace Tarn::Studio {

class CommandOpenMergeSession;

/**
 * The queue through which every edit reaches the document and the history.
 *
 * Editing code builds a command in the pool and queues it with an action (`CommandAction`);
 * once per frame `Flush` submits every queued command (history, merge, batch), runs the redo
 * or undo asked for, in queue order, and disposes what nothing keeps. `BeginBatch`/`EndBatch`
 * group the commands queued between them into one history entry.
 *
 * Main thread only. The main manager comes from `Get`; `CommandSystem::GetManager` gives keyed
 * managers with histories of their own. All of them share the system's pool.
 */
class CommandManager {
public:
    static constexpr std::uint32_t kDefaultHistoryLimit = 32;

    CommandManager(CommandPool& pool, std::uint32_t historyLimit);
    /// Frees the history and the lists, not the commands (the pool owns them).
    ~CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    /// The main manager of the `CommandSystem` (created on the first call).
    static CommandManager& Get();
    /// The same manager as `Get`.
    static CommandManager& GetAlias() { return Get(); }

    /// Builds a T in the pool and queues it with the action; returns it, or null when the
    /// pool is exhausted (nothing is queued then).
    template <typename T, typename... Args> T* Push(std::uint32_t action, Args&&... args) {
        T* command = mPool->Create<T>(std::forward<Args>(args)...);
        if (command != nullptr) {
            Queue(command, action);
        }
        return command;
    }

    /// Queues a command built in this manager's pool by the caller; null is ignored.
    void Queue(CommandBase* command, std::uint32_t action);

    /// Queues a marker that opens a merge session (action 1) and returns it.
    CommandOpenMergeSession* OpenMergeSession();
    /// Queues a marker that closes the merge session (EndBatch queues one with action 0, the
    /// inspector's drag fields with action 1; the action of a marker has no effect).
    void CloseMergeSession(std::uint32_t action = CommandAction::Redo);

    /// Opens a batch; true only for the outermost one (nested batches only count depth).
    /// The name is a history text already translated; null name or icon shows the first
    /// child's.
    bool BeginBatch(const char* name = nullptr, const char* icon = nullptr);
    /// Closes a batch; true only when the outermost one ends. False and no change without a
    /// matching BeginBatch.
    bool EndBatch();

    /**
     * Runs the queue: submits every pending command, runs the actions in queue order, then
     * disposes what the history did not keep. Commands queued while it runs stay pending for
     * the next flush; a flush called from inside a flush does nothing.
     */
    void Flush();

    /**
     * Forgets everything: the history is cleared and pending commands are released without
     * running. Called inside a flush, the commands that flush is running finish first and are
     * disposed when it ends. The batch depth is kept; other managers are not touched.
     */
    void Reset();

    /// The history has an entry and its current index is 0 or more.
    bool CanUndo() const;
    /// The history has an entry after the current index.
    bool CanRedo() const;

    /// The document's version as this manager's history knows it (CommandHistory::Version).
    std::uint64_t Version() const { return mHistory.Version(); }

    CommandHistory& History() { return mHistory; }
    const CommandHistory& History() const { return mHistory; }
    CommandPool& Pool() const { return *mPool; }
    std::span<const QueuedCommand> Pending() const { return mPending; }
    std::int32_t BatchDepth() const { return mBatchDepth; }
    bool Flushing() const { return mFlushing; }

private:
    CommandPool* mPool; // not owned: the CommandSystem's pool
    CommandProcessedList mProcessed;
    std::vector<QueuedCommand> mPending;
    std::vector<QueuedCommand> mSubmitting; // the pending list taken by the running flush
    CommandExecutionList mExecution;
    CommandHistory mHistory;
    std::int32_t mBatchDepth = 0;
    bool mFlushing = false;
};

} // namespace Tarn::Studio
