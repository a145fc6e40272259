#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace Tarn::Studio {

class CommandBase;
class CommandHistory;
class CommandPool;

/// What a flush does with a queued command (the action it was queued with).
namespace CommandAction {
/// Nothing runs at the flush: the change is applied already (or by the caller, right after queuing).
constexpr std::uint32_t Applied = 0;
/// The flush runs the command's redo.
constexpr std::uint32_t Redo = 1;
/// The flush runs the command's undo (only undo requests queue entries with this action).
constexpr std::uint32_t Undo = 2;
} // namespace CommandAction

/// A command and the action it was queued with.
struct QueuedCommand {
    CommandBase* command = nullptr; // not owned
    std::uint32_t action = CommandAction::Applied;
};

/// The (command, action) pairs a flush runs, in order.
using CommandExecutionList = std::vector<QueuedCommand>;
/// The commands a flush disposes when it ends.
using CommandProcessedList = std::vector<CommandBase*>;

/**
 * The document object (and the vertex or edge of it) that a command changes. A merge joins only
 * commands that change the same target: the submit step offers a newer command to the current
 * history entry only when the entry names no target or both name the same one.
 *
 * A command that changes one object returns it here; commands that change no single object (a
 * batch, a mode change, a change of many objects) return the empty target and decide in `merge`.
 */
struct MergeTarget {
    const void* object = nullptr; // not owned, only compared
    std::int64_t vertex = -1;     // -1: the command names no vertex
    std::int64_t edge = -1;       // -1: the command names no edge

    bool empty() const { return object == nullptr && vertex < 0 && edge < 0; }
    friend bool operator==(const MergeTarget&, const MergeTarget&) = default;
};

/**
 * Base of every undoable change of the document.
 *
 * Commands live only in the 512-byte slots of the `CommandPool`: build them with
 * `CommandPool::Create` or `CommandManager::Push`, end them with `dispose`, never with `delete`.
 * At any moment a live command is owned by exactly one of: a manager's pending list, a history
 * entry, a batch (bit 0 of `flags` set) or the processed list of the flush that submitted it.
 */
class CommandBase {
public:
    /// Bit 0: a `CommandBatch` adopted the command and alone decides when it is disposed.
    static constexpr std::uint32_t kOwnedByBatch = 0x1;
    /// Bit 1: set by the running flush while a redo or undo of the command waits in its
    /// execution list. Such a command is offered no merge: its pending run would apply the
    /// absorbed change a second time.
    static constexpr std::uint32_t kRunPending = 0x2;

    CommandBase() = default;
    CommandBase(const CommandBase&) = delete;
    CommandBase& operator=(const CommandBase&) = delete;

    /// Run by the pool without freeing memory; frees only what the command owns itself.
    virtual ~CommandBase();

    /// The history text (UTF-8, NUL-terminated). Application commands return `Localize(key)`.
    virtual const char* name() const;
    /// One private-use character of the icon font, UTF-8 encoded, shown before the name.
    virtual const char* icon() const;
    /// Applies the change (first time and every redo).
    virtual bool redo();
    /// Reverts the change.
    virtual bool undo();
    /**
     * Offered a newer command while a merge session is open; returns true when it absorbed it.
     * Called only when the two merge targets agree (see `MergeTarget`); a command still checks
     * the newer command's kind, for example with `SameKind<T>(newer)`.
     */
    virtual bool merge(CommandBase* newer);
    /// True when the command becomes a history entry.
    virtual bool isUndoable() const;
    /// Enters the command into the execution list, the history or the processed list; called
    /// once by the flush of the manager it was queued on. An undoable command that changes
    /// nothing only runs: it enters no history entry.
    virtual void submit(CommandExecutionList& execution, CommandProcessedList& processed,
                        CommandHistory& history, std::uint32_t action);
    /// Ends the command's life: nothing while a batch owns it, else it goes back to the pool.
    virtual void dispose(CommandPool& pool);
    /// The object this command changes, compared before a merge is offered. Base: none.
    virtual MergeTarget mergeTarget() const;
    /**
     * True when applying the command leaves the document as it was (a move by nothing, a
     * transform onto the same matrix, a batch that adopted nothing). Such a command becomes no
     * history entry and leaves the redo entries alone. Base: false.
     */
    virtual bool changesNothing() const;
    /**
     * False for a command that changes only the editor around the document (the interaction
     * mode, a drawing not yet made an item): its history entry leaves the document's version as
     * it was, so that it never makes a saved project look changed. Base: true.
     */
    virtual bool changesDocument() const;

    /// True when `entry` may be offered `newer` for a merge as far as their targets go: the
    /// entry names no target, or both name the same one.
    static bool MergeTargetsAgree(const CommandBase& entry, const CommandBase& newer);

    /// `newer` as a T when it is exactly of class T (not a subclass), else null.
    template <typename T> static T* SameKind(CommandBase* newer) {
        return newer != nullptr && typeid(*newer) == typeid(T) ? static_cast<T*>(newer) : nullptr;
    }

    std::uint32_t flags = 0;

protected:
    /// The base submit without the test for a change: queued to run, then absorbed by the
    /// current entry of an open merge session, or appended to the history (undoable commands),
    /// or disposed after the flush (the others).
    void enterHistory(CommandExecutionList& execution, CommandProcessedList& processed,
                      CommandHistory& history, std::uint32_t action);
};

} // namespace Tarn::Studio
