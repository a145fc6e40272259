/*
 * One string holds the whole log, a second list holds the offset where each line starts, and a
 * third caches the lines that pass the filter. The creating thread appends to the string directly,
 * while other threads push into a queue under a lock and raise an atomic flag. The owner tests
 * that flag before it takes the lock, so an empty queue costs one atomic read. Appending extends
 * the cached matches at the next query instead of rebuilding them; clearing the board or changing
 * the filter text discards them.
 */
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

MessageBoard::MessageBoard() : mOwner(std::this_thread::get_id()) {}

MessageBoard::~MessageBoard() = default;

ImGuiTextFilter& MessageBoard::filter() {
    if (!mFilter) mFilter = std::make_unique<ImGuiTextFilter>();
    return *mFilter;
}

MessageBoard& MessageBoard::Instance() {
    // Never destroyed: the logger may still write to it while static objects end.
    static MessageBoard* const board = new MessageBoard();
    return *board;
}

void MessageBoard::append(std::string_view message, bool newLineFirst) {
    if (std::this_thread::get_id() != mOwner) {
        std::lock_guard guard(mPendingLock);
        mPending.push_back({std::string(message), newLineFirst});
        mHasPending.store(true, std::memory_order_release);
        return;
    }
    // Messages already queued go in first, so they keep their place ahead of this later one.
    drainPending();
    appendHere(message, newLineFirst);
}

std::size_t MessageBoard::drainPending() {
    if (!mHasPending.load(std::memory_order_acquire)) return 0;
    std::vector<Pending> pending;
    {
        std::lock_guard guard(mPendingLock);
        pending.swap(mPending);
        // Lowered under the same lock that guards the queue: a message pushed after the swap
        // raises it again and is not overlooked.
        mHasPending.store(false, std::memory_order_relaxed);
    }
    for (const Pending& p : pending) appendHere(p.message, p.newLineFirst);
    return pending.size();
}

void MessageBoard::clear() {
    {
        std::lock_guard guard(mPendingLock);
        mPending.clear();
        mHasPending.store(false, std::memory_order_relaxed);
    }
    // Swapping with fresh containers lets go of the old buffers, which clear() would keep
    // allocated.
    std::string().swap(mText);
    std::vector<int>{0}.swap(mLineOffsets);
    std::vector<std::size_t>().swap(mMatches);
    mMatchesValid = false;
}

const std::vector<std::size_t>& MessageBoard::matchingLines() {
    ImGuiTextFilter& textFilter = filter();
    if (!mMatchesValid || mMatchedFilter != textFilter.InputBuf) {
        mMatches.clear();
        mScannedLines = 0;
        mOpenLineMatched = false;
        mMatchedFilter = textFilter.InputBuf;
        mMatchesValid = true;
    }
    // The line without its newline yet may have grown since: it is looked at again.
    if (mOpenLineMatched) {
        mMatches.pop_back();
        mOpenLineMatched = false;
    }
    auto passes = [&](std::size_t index) {
        const std::string_view text = line(index);
        return textFilter.PassFilter(text.data(), text.data() + text.size());
    };
    const std::size_t complete = mLineOffsets.size() - 1;
    for (; mScannedLines < complete; ++mScannedLines) {
        if (passes(mScannedLines)) mMatches.push_back(mScannedLines);
    }
    if (lineCount() > complete && passes(complete)) {
        mMatches.push_back(complete);
        mOpenLineMatched = true;
    }
    return mMatches;
}

std::size_t MessageBoard::lineCount() const {
    // The last offset opens a line that has no text yet unless the text does not end with a
    // newline.
    std::size_t count = mLineOffsets.size();
    // With "a\n" the offsets are {0, 2} and the size is 2, which gives one line; an empty text
    // gives none.
    if (static_cast<std::size_t>(mLineOffsets.back()) == mText.size()) --count;
    return count;
}

std::string_view MessageBoard::line(std::size_t index) const {
    if (index >= mLineOffsets.size()) return {};
    std::size_t begin = static_cast<std::size_t>(mLineOffsets[index]);
    std::size_t end = index + 1 < mLineOffsets.size()
                              ? static_cast<std::size_t>(mLineOffsets[index + 1]) - 1
                              : mText.size();
    return std::string_view(mText).substr(begin, end - begin);
}

void MessageBoard::appendHere(std::string_view message, bool newLineFirst) {
    // Taken before the optional newline is added, so the scan below records that one too: "ab"
    // plus "c\n" on its own line adds offsets 3 and 5.
    std::size_t old = mText.size();
    if (newLineFirst && !mText.empty() && mText.back() != '\n') mText.push_back('\n');
    mText.append(message);
    for (std::size_t i = old; i < mText.size(); ++i) {
        if (mText[i] == '\n') mLineOffsets.push_back(static_cast<int>(i + 1));
    }
}

} // namespace Tarn::Studio::IntegrationUI
