#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio {

class CommandPool;

/**
 * The undo history of one command manager: at most `limit` entries, oldest first, and the
 * index of the newest applied entry (-1 when nothing can be undone). Entries after the current
 * index form the redo tail. The history owns the command of every entry.
 *
 * Every entry records the merge stamp current when it was appended; the stamp advances when a
 * merge session closes, so a session's commands are offered only to an entry of that session
 * (or to the entry appended just before it, outside any session).
 *
 * Entries live in a ring of `limit` places, so a history that is full does not allocate.
 */
class CommandHistory {
public:
    struct Entry {
        CommandBase* command = nullptr; // owned (released through dispose)
        std::uint32_t stamp = 0;
        /// The document's version once this entry is applied (see `Version`).
        std::uint64_t version = 0;
    };

    /// A limit of 0 is taken as 1.
    CommandHistory(CommandPool& pool, std::uint32_t limit);
    /// Frees the entries' list only: the pool owns the commands.
    ~CommandHistory() = default;
    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;

    /**
     * Appends a command: erases the redo tail (disposing its commands) or else trims the
     * history to make room, then makes the command the current entry. Returns its index.
     *
     * An entry appended while a merge session is open is provisional until the session closes:
     * what it pushed out (the redo tail, or the oldest entry) is kept meanwhile. When the session
     * closes and the entry is still the newest one and changes nothing (a batch that adopted
     * nothing, a drag that came back to where it began), it is taken out again and what it
     * pushed out comes back, so an edit that changes nothing never costs the redo entries.
     */
    std::int32_t Append(CommandBase* command);
    /// Drops the oldest entries (disposing their commands) until fewer than the limit remain.
    /// The current index is left for `Append` to set.
    void TrimToLimit();
    /// Drops every entry (disposing their commands); the current index becomes -1. The merge
    /// stamp and the merge-open flag stay as they are. The document's state is no longer one the
    /// history can lead back to: it gets a version of its own.
    void Clear();

    /**
     * The version of the document as this history sees it: every state the entries lead to has a
     * number of its own, drawn from one sequence shared by all histories, so that two states
     * have the same version only when the entries between them were undone (or change nothing
     * of the document). Appending an entry that changes the document, or merging such a change
     * into the current entry, gives a new version; undo and redo give back the version of the
     * state they return to. 0 until the history has seen a change.
     */
    std::uint64_t Version() const;
    /// The current entry absorbed a change of the document: its state is a new one.
    void AdvanceCurrentVersion();

    std::int32_t CurrentIndex() const { return mCurrent; }
    /// Sets the current index, clamped to -1 .. Size() - 1.
    void SetCurrentIndex(std::int32_t index);
    std::int32_t Size() const { return static_cast<std::int32_t>(mCount); }
    bool Empty() const { return mCount == 0; }
    std::uint32_t Limit() const { return mLimit; }
    /// Entry i, 0 being the oldest; i must be below Size().
    const Entry& At(std::int32_t index) const;
    CommandBase* CommandAt(std::int32_t index) const { return At(index).command; }
    /// The entry at the current index, or null when it is -1.
    const Entry* Current() const;

    std::uint32_t MergeStamp() const { return mMergeStamp; }
    bool MergeOpen() const { return mMergeOpen; }
    /// Opens a merge session (the open marker's submit).
    void OpenMergeSession() { mMergeOpen = true; }
    /// Closes the open merge session and advances the stamp, settling the session's
    /// provisional entry (see `Append`); nothing when no session is open.
    void CloseMergeSession();

    CommandPool& Pool() const { return *mPool; }

    /**
     * While set, commands that leave the history (redo tail, trimming, Clear) go to this list
     * instead of being disposed at once. The manager sets it to its processed list during a
     * flush: a dropped entry may still be waiting in the flush's execution list.
     */
    void SetDeferredDisposal(CommandProcessedList* list) { mDeferred = list; }

private:
    /// What a provisional entry pushed out of the history, kept until its session closes.
    struct Provisional {
        CommandBase* command = nullptr; // the provisional entry's command; null: none
        std::int32_t previousCurrent = -1;
        std::vector<Entry> tail; // the erased redo tail, oldest first
        Entry trimmed;           // the oldest entry, trimmed to make room
        std::uint64_t base = 0;  // the version before the oldest entry, before the trim
    };

    Entry& Slot(std::size_t index) { return mRing[(mHead + index) % mRing.size()]; }
    void Drop(CommandBase* command);
    void PopFront();
    /// The provisional entry stays: what it pushed out is disposed.
    void keepProvisional();
    /// The provisional entry goes and what it pushed out comes back.
    void withdrawProvisional();

    CommandPool* mPool; // not owned
    std::uint32_t mLimit;
    std::int32_t mCurrent = -1;
    std::vector<Entry> mRing; // `mLimit` places; the oldest entry at mHead
    std::size_t mHead = 0;
    std::size_t mCount = 0;
    std::uint64_t mBase = 0; // the version before the oldest entry
    std::uint32_t mMergeStamp = 0;
    bool mMergeOpen = false;
    CommandProcessedList* mDeferred = nullptr; // not owned
    Provisional mProvisional;
};

} // namespace Tarn::Studio
