#pragma once

#include <string>
#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio {

/**
 * One history entry made of several commands. `CommandManager::BeginBatch` queues it inside a
 * merge session of its own; every undoable command submitted in that session is adopted as a
 * child (bit 0 of its `flags` set) and from then on is disposed only by the batch.
 */
class CommandBatch : public CommandBase {
public:
    /// The name is a history text already translated by the caller; both may be null.
    CommandBatch(const char* name, const char* icon);
    ~CommandBatch() override;

    /// Its own name, else the first child's, else "".
    const char* name() const override;
    /// Its own icon, else the first child's, else "".
    const char* icon() const override;
    /// Redo of every child, first to last.
    bool redo() override;
    /// Undo of every child, last to first.
    bool undo() override;
    /// Adopts any command (false for null).
    bool merge(CommandBase* newer) override;
    bool isUndoable() const override;
    /// True while no child changes anything (so also for a batch that adopted nothing).
    bool changesNothing() const override;
    /// True when a child changes the document.
    bool changesDocument() const override;
    /// Enters the history as the base does; whether it changes anything is known only when its
    /// session closes and its children are in (the history then withdraws an empty one).
    void submit(CommandExecutionList& execution, CommandProcessedList& processed,
                CommandHistory& history, std::uint32_t action) override;
    /// Disposes every child (clearing its batch bit first), then releases the batch.
    void dispose(CommandPool& pool) override;

    const std::vector<CommandBase*>& Children() const { return mChildren; }

private:
    std::string mName;
    std::string mIcon;
    std::vector<CommandBase*> mChildren; // owned (disposed by dispose)
};

} // namespace Tarn::Studio
