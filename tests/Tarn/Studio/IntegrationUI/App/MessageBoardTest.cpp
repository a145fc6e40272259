/*
 * Checks how MessageBoard cuts appended text into lines, what clear() leaves behind and how text
 * from other threads arrives. Text from a thread other than the owner's is only queued, and
 * drainPending(), called by the owner, moves it into text() and the line offsets. The threaded
 * test therefore joins its workers and drains once more before it counts lines.
 */
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Tarn::Studio::IntegrationUI::MessageBoard;

TEST(MessageBoard, AppendStartsLinesWhereAsked) {
    struct Step {
        const char* message;
        bool newLineFirst;
    };
    struct Case {
        std::vector<Step> steps;
        std::string text;
        std::vector<int> offsets;
    };
    // Each offset is the position where a line starts. In "a\nb\n\nc\nd" the newlines sit at 1, 3,
    // 4 and 6, so lines start at 0, 2, 4, 5 and 7, the one at 4 being empty.
    const Case cases[] = {
            {{}, "", {0}},
            {{{"I/one", false}, {"I/two", true}}, "I/one\nI/two", {0, 6}},
            {{{"I/one", false}, {"I/two", false}}, "I/oneI/two", {0}},
            {{{"first", true}}, "first", {0}},               // nothing to separate from
            {{{"a\n", false}, {"b", true}}, "a\nb", {0, 2}}, // already on a new line
            {{{"a\nb\n\nc", true}, {"d", true}}, "a\nb\n\nc\nd", {0, 2, 4, 5, 7}},
            {{{"", true}, {"", true}}, "", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MessageBoard board;
        for (const Step& step : c.steps) board.append(step.message, step.newLineFirst);
        EXPECT_EQ(board.text(), c.text);
        EXPECT_EQ(board.lineOffsets(), c.offsets);
    }
}

TEST(MessageBoard, LinesAndClear) {
    MessageBoard board;
    EXPECT_TRUE(board.autoScroll);
    // An empty board counts no line, although lineOffsets() still holds a single 0.
    EXPECT_EQ(board.lineCount(), 0u);
    board.append("W/disk full", true);
    board.append("I/saved\n", true);
    // The newline that ends "I/saved\n" opens no third line.
    ASSERT_EQ(board.lineCount(), 2u);
    EXPECT_EQ(board.line(0), "W/disk full");
    EXPECT_EQ(board.line(1), "I/saved");
    // An index past the last line gives an empty text.
    EXPECT_EQ(board.line(2), "");
    board.clear();
    EXPECT_EQ(board.text(), "");
    EXPECT_EQ(board.lineOffsets(), std::vector<int>{0});
    EXPECT_EQ(board.lineCount(), 0u);
    EXPECT_STREQ(board.text().c_str(), "");
}

TEST(MessageBoard, LinesFromWorkerThreadsReachTheOwnerWhole) {
    MessageBoard board;
    constexpr int kThreads = 8, kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&board, t] {
            for (int i = 0; i < kLines; ++i) {
                board.append("I/worker " + std::to_string(t) + " " + std::to_string(i), true);
            }
        });
    }
    // The owner keeps appending and draining meanwhile, as the main loop does.
    for (int i = 0; i < 200; ++i) {
        board.append("I/main " + std::to_string(i), true);
        board.drainPending();
    }
    for (auto& thread : threads) thread.join();
    // With the workers joined nothing more can be queued, so this takes in all that is left.
    board.drainPending();

    ASSERT_EQ(board.lineCount(), static_cast<std::size_t>(kThreads * kLines + 200));
    // Senders may interleave freely, but each one's numbers must rise by one, so a lost, doubled
    // or torn line shows up.
    std::vector<int> next(kThreads, 0);
    int mainNext = 0;
    for (std::size_t i = 0; i < board.lineCount(); ++i) {
        std::string line(board.line(i));
        int t = 0, n = 0;
        if (std::sscanf(line.c_str(), "I/worker %d %d", &t, &n) == 2) {
            ASSERT_EQ(line, "I/worker " + std::to_string(t) + " " + std::to_string(n));
            ASSERT_EQ(n, next[t]++) << "lines of one thread keep their order";
        } else {
            ASSERT_EQ(line, "I/main " + std::to_string(mainNext++));
        }
    }
    EXPECT_EQ(mainNext, 200);
}

TEST(MessageBoard, ClearDropsQueuedLines) {
    MessageBoard board;
    std::thread([&board] { board.append("I/late", true); }).join();
    EXPECT_EQ(board.text(), ""); // still queued for the owner
    board.clear();
    EXPECT_EQ(board.drainPending(), 0u);
    EXPECT_EQ(board.text(), "");
}

} // namespace
