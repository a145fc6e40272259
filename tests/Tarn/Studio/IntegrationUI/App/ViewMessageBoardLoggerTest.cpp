/*
 * Checks a logger that sends each line to a message board and, if asked, to standard output. Log
 * formats the message and puts a level letter before it, while Write takes a line that already has
 * its head. The minimum level holds lines back from the board but not from the console. Most tests
 * use a board of their own; the last one uses the shared board and the global logger slot, and
 * clears that board before and after.
 */
#include "Tarn/Studio/IntegrationUI/App/ViewMessageBoardLogger.h"

#include "Core/LogCapture.h"
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Tarn::Studio::IntegrationUI::MessageBoard;
using Tarn::Studio::IntegrationUI::ViewMessageBoardLogger;

TEST(ViewMessageBoardLogger, FiltersTheBoardButEchoesEveryLine) {
    struct Case {
        const char* line;
        std::uint8_t minimumLevel;
        bool onBoard;
    };
    // The level is read from a head of one letter and '/'. "D/debug" is dropped at minimum 2 but
    // kept at 0, and "F/fatal" is kept at 2 but dropped at 5. Lines without such a head, such as
    // "I" or "I:colon", have no level to compare and pass even at 255.
    const Case cases[] = {
            {"V/verbose", 2, false}, {"D/debug", 2, false}, {"I/info", 2, true},
            {"W/warning", 2, true},  {"F/fatal", 2, true},  {"X/unknown", 4, true},
            {"F/fatal", 5, false},   {"D/debug", 0, true},  {"no head", 255, true},
            {"I", 255, true},        {"", 255, true},       {"I:colon", 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << " min " << int(c.minimumLevel));
        // A new board for each case, so that its text is that case's line alone.
        MessageBoard board;
        ViewMessageBoardLogger logger(&board, true, c.minimumLevel);
        testing::internal::CaptureStdout();
        logger.Write(c.line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.line) + "\n");
        EXPECT_EQ(board.text(), c.onBoard ? c.line : "");
    }
}

TEST(ViewMessageBoardLogger, LogsWithBoardPrefixesOnSeparateLines) {
    MessageBoard board;
    ViewMessageBoardLogger logger(&board, true, 2);
    testing::internal::CaptureStdout();
    // Debug is below the minimum of 2, so this line is echoed but missing from the board: four
    // lines on the console, three on the board.
    logger.Log(Tarn::LogLevel::Debug, "Check::Run() -> {}", "ok");
    logger.Log(Tarn::LogLevel::Warning, "Saver::Save() -> file cannot be written : {}",
               std::filesystem::path("/x/y"));
    // Doubled braces are format escapes and print as "{}", even with no arguments.
    logger.Log(Tarn::LogLevel::Info, "{{}}");
    // A level without a letter gives a line without a head, which the filter lets through.
    logger.Log(9, "levelless");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "D/Check::Run() -> ok\n"
              "W/Saver::Save() -> file cannot be written : \"/x/y\"\n"
              "I/{}\n"
              "levelless\n");
    EXPECT_EQ(board.text(),
              "W/Saver::Save() -> file cannot be written : \"/x/y\"\nI/{}\nlevelless");
    EXPECT_EQ(board.lineCount(), 3u);

    // Shares the board with the first logger, so its line comes fourth, at index 3.
    ViewMessageBoardLogger quiet(&board, false, 0);
    testing::internal::CaptureStdout();
    quiet.Log(Tarn::LogLevel::Verbose, "silent");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(board.line(3), "V/silent");
}

TEST(ViewMessageBoardLogger, EightThreadsLoggingKeepTheirLinesWhole) {
    MessageBoard board;
    ViewMessageBoardLogger logger(&board, false, 2);
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            // Lengths run from 200 to 5100; threads 6 and 7 exceed 4096 with 4400 and 5100. Each
            // thread repeats its own letter, so text mixed in from another thread would show.
            std::string payload(200 + 700 * t, static_cast<char>('a' + t)); // some above 4096
            for (int i = 0; i < kLines; ++i)
                logger.Log(Tarn::LogLevel::Info, "{} {} {}", t, i, payload);
        });
    }
    for (int i = 0; i < 100; ++i) {
        logger.Log(Tarn::LogLevel::Warning, "main {}", i);
        board.drainPending();
    }
    for (auto& thread : threads) thread.join();
    // Collects what the workers logged after the last drain in the loop; the count below is 8 *
    // 500 + 100 = 4100.
    board.drainPending();

    ASSERT_EQ(board.lineCount(), static_cast<std::size_t>(kThreads * kLines + 100));
    for (std::size_t i = 0; i < board.lineCount(); ++i) {
        std::string line(board.line(i));
        if (line.rfind("W/main ", 0) == 0) continue;
        int t = -1, n = -1;
        // Lines of different threads may come in any order, so each is rebuilt from the thread and
        // line numbers it carries and compared whole.
        ASSERT_EQ(std::sscanf(line.c_str(), "I/%d %d", &t, &n), 2) << line.substr(0, 40);
        ASSERT_EQ(line, "I/" + std::to_string(t) + " " + std::to_string(n) + " " +
                                std::string(200 + 700 * t, static_cast<char>('a' + t)));
    }
}

TEST(ViewMessageBoardLogger, InstallPutsItIntoTheSlot) {
    TarnTest::LoggerKeeper keeper; // the loggers installed here stay with this test
    MessageBoard& board = MessageBoard::Instance();
    EXPECT_EQ(&board, &MessageBoard::Instance());
    board.clear();
    Tarn::Logger& logger =
            Tarn::Studio::IntegrationUI::InstallViewMessageBoardLogger(board, false, 2);
    EXPECT_EQ(&Tarn::Logger::Instance(), &logger);
    auto* installed = dynamic_cast<ViewMessageBoardLogger*>(&logger);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->board(), &board);
    EXPECT_FALSE(installed->echoToConsole());
    EXPECT_EQ(installed->minimumLevel(), 2);

    Tarn::Logger::Instance().Log(Tarn::LogLevel::Info,
                                 "integration-ui -> metric.display : ({}, {})", 1280, 800);
    Tarn::Logger::Instance().Log(Tarn::LogLevel::Debug, "hidden");
    EXPECT_EQ(board.text(), "I/integration-ui -> metric.display : (1280, 800)");

    Tarn::Logger::Install(new ViewMessageBoardLogger(nullptr, true, 0)); // no board: console only
    testing::internal::CaptureStdout();
    Tarn::Logger::Instance().Log(Tarn::LogLevel::Debug, "console");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "D/console\n");
    // The board outlives this test, so its lines are removed.
    board.clear();
}

} // namespace
