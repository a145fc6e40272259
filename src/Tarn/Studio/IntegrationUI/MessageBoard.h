#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * The text log of the Message window: every line appended so far, each ending with a newline,
 * with the byte offset where every line starts (always beginning with 0).
 *
 * The board belongs to the thread that created it (the main thread): that thread reads and
 * renders it without locks. Text appended from any other thread is queued under a lock and moves
 * into the board, in arrival order, at the owner's next append or drainPending(); whoever renders
 * the board calls drainPending() once per frame before reading it.
 */
class MessageBoard {
public:
    MessageBoard();
    MessageBoard(const MessageBoard&) = delete;
    MessageBoard& operator=(const MessageBoard&) = delete;

    /// The process-wide board that the message-board logger writes to and the Message window
    /// shows, created on first use (by the main thread at start-up).
    static MessageBoard& Instance();

    /// Appends one message. With newLineFirst set, a newline is added first when the text is not
    /// empty and does not already end with one, so the message starts its own line. Every newline
    /// among the added characters starts a new line. Any thread (see the class comment).
    void append(std::string_view message, bool newLineFirst);

    /// Owner thread: moves the messages queued by other threads into the board. Returns how many
    /// there were.
    std::size_t drainPending();

    /// Owner thread: empties the board (and drops messages still queued).
    void clear();

    /// Owner thread: the whole text (NUL-terminated through c_str()).
    const std::string& text() const { return mText; }
    /// Owner thread: the start offset of every line; the last entry is where the next line
    /// would start.
    const std::vector<int>& lineOffsets() const { return mLineOffsets; }
    /// Owner thread: the number of lines with text (the offsets minus the open last one).
    std::size_t lineCount() const;
    /// Owner thread: line i without its newline.
    std::string_view line(std::size_t index) const;

    /// Keep the view at the end while it is at the end.
    bool autoScroll = true;

private:
    struct Pending {
        std::string message;
        bool newLineFirst;
    };

    void appendHere(std::string_view message, bool newLineFirst);

    std::string mText;
    std::vector<int> mLineOffsets{0};
    std::thread::id mOwner;

    std::mutex mPendingLock;
    std::vector<Pending> mPending;
    std::atomic<bool> mHasPending{false};
};

} // namespace Tarn::Studio::IntegrationUI
