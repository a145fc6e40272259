#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ImGuiTextFilter;

namespace Tarn::Studio::IntegrationUI {

/// How a log line shows in the Message window: its level icon (empty: none), its colour and
/// the text after the level prefix.
struct MessageLineStyle {
    const char* icon;
    bool warning; ///< yellow
    bool failure; ///< red
    std::string_view text;
};
/// The display of a line by its level prefix ("V/", "D/", "I/", "W/", "F/").
MessageLineStyle StyleMessageLine(std::string_view line);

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
    ~MessageBoard();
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

    /// Owner thread, inside an ImGui window: the filter row, the copy and clear buttons and the
    /// log, of which only the visible lines are drawn (with a filter, the visible ones of the
    /// lines that pass it).
    void render();
    /// Owner thread: the indices of the lines that pass the filter, in order. Kept from frame to
    /// frame: looked for again in full only when the filter's text changed or the board was
    /// cleared, else only among the lines appended since (and the last line, which an append
    /// may have lengthened).
    const std::vector<std::size_t>& matchingLines();
    /// The window's filter (comma-separated terms, "-" excludes).
    ImGuiTextFilter& filter();
    /// How many lines the last render drew.
    std::size_t drawnLines() const { return mDrawnLines; }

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
    std::unique_ptr<ImGuiTextFilter> mFilter;
    std::size_t mDrawnLines = 0;

    // The lines that pass the filter (matchingLines).
    std::vector<std::size_t> mMatches;
    std::string mMatchedFilter;    // the filter text they were found for
    std::size_t mScannedLines = 0; // lines ended by a newline that were looked at
    bool mOpenLineMatched = false; // the last entry is the line without a newline yet
    bool mMatchesValid = false;

    std::mutex mPendingLock;
    std::vector<Pending> mPending;
    std::atomic<bool> mHasPending{false};
};

/// The Message window's content: the process-wide board.
void RenderMessageWindow();

} // namespace Tarn::Studio::IntegrationUI
