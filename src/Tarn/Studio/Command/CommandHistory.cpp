/*
 * Keeps undo entries in a ring and moves a current index over them. Append removes the redo tail
 * or, when the ring is full, the oldest entry, then writes the new one. During a merge session the
 * removed entries are parked in mProvisional. CloseMergeSession then keeps or withdraws the new
 * entry, while a further Append or Clear keeps it. Commands that leave for good pass through Drop,
 * which disposes them or hands them to the deferred list.
 */
#include "Tarn/Studio/Command/CommandHistory.h"

#include "Tarn/Studio/Command/CommandPool.h"

#include <algorithm>
#include <cassert>

namespace Tarn::Studio {

namespace {

/// The next version of any history: one sequence, so that versions never repeat (main thread).
std::uint64_t NextVersion() {
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

CommandHistory::CommandHistory(CommandPool& pool, std::uint32_t limit)
    : mPool(&pool), mLimit(std::max<std::uint32_t>(limit, 1)), mRing(mLimit) {}

void CommandHistory::Drop(CommandBase* command) {
    if (command == nullptr) {
        return;
    }
    if (mDeferred != nullptr) {
        mDeferred->push_back(command);
    } else {
        command->dispose(*mPool);
    }
}

void CommandHistory::PopFront() {
    // The state before the next entry is the one the removed entry led to, so its version becomes
    // the base.
    mBase = Slot(0).version;
    Slot(0) = Entry{};
    mHead = (mHead + 1) % mRing.size();
    --mCount;
}

std::int32_t CommandHistory::Append(CommandBase* command) {
    // A second entry of one session: the first one stays whatever it turns out to be.
    keepProvisional();
    const bool provisional = mMergeOpen;
    const std::int32_t previous = mCurrent;
    // Read before anything is removed, since a trim shifts the entries under mCurrent.
    const std::uint64_t before = Version();
    mProvisional.base = mBase;
    const std::int32_t n = Size();
    // With 5 entries and mCurrent 2, slots 3 and 4 are emptied and mCount becomes 3. That already
    // leaves room, so this branch trims nothing.
    if (n > 0 && n != mCurrent + 1) {
        // The redo tail (the whole history when nothing is applied) goes.
        for (std::int32_t i = mCurrent + 1; i < n; ++i) {
            Entry& slot = Slot(static_cast<std::size_t>(i));
            if (provisional) {
                mProvisional.tail.push_back(slot);
            } else {
                Drop(slot.command);
            }
            slot = Entry{};
        }
        mCount = static_cast<std::size_t>(mCurrent + 1);
    } else if (provisional) {
        if (mCount >= mLimit) {
            mProvisional.trimmed = Slot(0);
            PopFront();
        }
    } else {
        TrimToLimit();
    }
    // A batch still without children changes no document, so it takes the old version;
    // AdvanceCurrentVersion renews it once a child that does is merged in.
    Slot(mCount) = Entry{command, mMergeStamp, command->changesDocument() ? NextVersion() : before};
    ++mCount;
    mCurrent = Size() - 1;
    if (provisional) {
        mProvisional.command = command;
        mProvisional.previousCurrent = previous;
    }
    return mCurrent;
}

void CommandHistory::TrimToLimit() {
    // With mCount equal to the ring size, Slot(mCount) would wrap onto the oldest entry, so a
    // place must be free before the append.
    while (mCount > 0 && mCount >= mLimit) {
        CommandBase* oldest = Slot(0).command;
        PopFront();
        Drop(oldest);
    }
}

void CommandHistory::Clear() {
    keepProvisional();
    while (mCount > 0) {
        CommandBase* oldest = Slot(0).command;
        PopFront();
        Drop(oldest);
    }
    mHead = 0;
    mCurrent = -1;
    mBase = NextVersion();
}

std::uint64_t CommandHistory::Version() const {
    const Entry* current = Current();
    return current != nullptr ? current->version : mBase;
}

void CommandHistory::AdvanceCurrentVersion() {
    if (mCurrent >= 0 && mCurrent < Size())
        Slot(static_cast<std::size_t>(mCurrent)).version = NextVersion();
}

void CommandHistory::keepProvisional() {
    for (const Entry& entry : mProvisional.tail) Drop(entry.command);
    Drop(mProvisional.trimmed.command);
    mProvisional.tail.clear();
    mProvisional.trimmed = Entry{};
    mProvisional.command = nullptr;
    mProvisional.previousCurrent = -1;
}

// Needs the provisional entry to be the newest. With limit 3, appending D to A B C gave B C D;
// here D goes, mHead steps back, A returns to slot 0 and the current index is 2 again.
void CommandHistory::withdrawProvisional() {
    --mCount;
    Slot(mCount) = Entry{};
    Drop(mProvisional.command);
    for (const Entry& entry : mProvisional.tail) {
        Slot(mCount) = entry;
        ++mCount;
    }
    if (mProvisional.trimmed.command != nullptr) {
        mHead = (mHead + mRing.size() - 1) % mRing.size();
        Slot(0) = mProvisional.trimmed;
        ++mCount;
        mBase = mProvisional.base;
    }
    mCurrent = mProvisional.previousCurrent;
    mProvisional.tail.clear();
    mProvisional.trimmed = Entry{};
    mProvisional.command = nullptr;
    mProvisional.previousCurrent = -1;
}

void CommandHistory::SetCurrentIndex(std::int32_t index) {
    mCurrent = std::clamp(index, -1, Size() - 1);
}

const CommandHistory::Entry& CommandHistory::At(std::int32_t index) const {
    assert(index >= 0 && index < Size());
    return mRing[(mHead + static_cast<std::size_t>(index)) % mRing.size()];
}

const CommandHistory::Entry* CommandHistory::Current() const {
    return mCurrent >= 0 && mCurrent < Size() ? &At(mCurrent) : nullptr;
}

void CommandHistory::CloseMergeSession() {
    if (!mMergeOpen) return;
    mMergeOpen = false;
    ++mMergeStamp;
    if (mProvisional.command == nullptr) return;
    const bool newest = mCount > 0 && mCurrent == Size() - 1 &&
                        Slot(mCount - 1).command == mProvisional.command;
    // Asked only at the close, because commands merged during the session can change the answer.
    if (newest && mProvisional.command->changesNothing()) {
        withdrawProvisional();
    } else {
        keepProvisional();
    }
}

} // namespace Tarn::Studio
