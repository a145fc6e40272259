/*
 * Exercises the logger from formatting to output: level prefixes, malformed formats, long lines,
 * buffer rotation, concurrent use and the installed instance. Subclasses override Write to see the
 * finished line, prefix included, while a logger that overrides nothing sends it to stdout, where
 * the test captures it. The text handed to Write sits in one of eight buffers of the calling
 * thread and is overwritten when the rotation comes round, so a Write that keeps text must copy
 * it.
 */
#include "Tarn/Core/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps a copy of each line for its text and the bare pointer for its identity. The pointers are
// only compared, since the buffer behind them is reused after eight lines.
class CapturingLogger : public Tarn::Logger {
public:
    std::vector<std::string> lines;
    std::vector<const char*> addresses;
    void Write(const char* line) override {
        lines.emplace_back(line);
        addresses.push_back(line);
    }
};

struct Meters {
    double value;
};
std::ostream& operator<<(std::ostream& out, const Meters& m) { return out << m.value << " m"; }

TEST(Logger, ConsolePrefixesPerLevel) {
    const char* expected[] = {"[VERBOSE] x", "[DEBUG] x", "[INFO] x", "[WARN] x", "[FATAL] x", "x"};
    CapturingLogger logger;
    for (int level = 0; level <= 5; ++level) logger.Log(static_cast<std::uint8_t>(level), "x");
    ASSERT_EQ(logger.lines.size(), 6u);
    for (int level = 0; level <= 5; ++level) EXPECT_EQ(logger.lines[level], expected[level]);
    EXPECT_EQ(logger.LevelPrefix(200), nullptr);
}

TEST(Logger, FormatsArgumentsPathsAndStreamableTypes) {
    CapturingLogger logger;
    logger.Log(Tarn::LogLevel::Info, "Saver::Save() -> {}",
               std::filesystem::path("/tmp/a b.tsproj"));
    logger.Log(Tarn::LogLevel::Warning, "{{literal}} {} {} {}", 7, "x", std::string("y"));
    logger.Log(Tarn::LogLevel::Info, "{}", std::filesystem::path(R"(C:\dir\"quoted".tsproj)"));
    logger.Log(Tarn::LogLevel::Debug, "height {}", Meters{2.5});
    logger.Log(Tarn::LogLevel::Fatal, "no placeholders");
    logger.Log(Tarn::LogLevel::Info, "{} {} {} {} {} {} {} {} {} {} {} {}", 1, 6, 4, 1, 6, 4, 1, 6,
               4, 1, 6, 4);
    ASSERT_EQ(logger.lines.size(), 6u);
    EXPECT_EQ(logger.lines[0], "[INFO] Saver::Save() -> \"/tmp/a b.tsproj\"");
    EXPECT_EQ(logger.lines[1], "[WARN] {literal} 7 x y");
    EXPECT_EQ(logger.lines[2], R"([INFO] "C:\\dir\\\"quoted\".tsproj")");
    EXPECT_EQ(logger.lines[3], "[DEBUG] height 2.5 m");
    EXPECT_EQ(logger.lines[4], "[FATAL] no placeholders");
    EXPECT_EQ(logger.lines[5], "[INFO] 1 6 4 1 6 4 1 6 4 1 6 4");
}

TEST(Logger, MalformedFormatIsWrittenInsteadOfThrown) {
    CapturingLogger logger;
    // An unclosed brace here, a second argument that is not given below: in both cases the
    // unformatted text must survive in the log line, followed by the error.
    EXPECT_NO_THROW(logger.Log(Tarn::LogLevel::Warning, "Reader::Read() -> {} {", 7));
    EXPECT_NO_THROW(logger.Log(Tarn::LogLevel::Warning, "{0} {1}", 7));
    ASSERT_EQ(logger.lines.size(), 2u);
    // rfind from position 0 can match only at the start, so this is a starts-with test that leaves
    // the wording of the error open.
    EXPECT_EQ(logger.lines[0].rfind("[WARN] Reader::Read() -> {} { (format error: ", 0), 0u)
            << logger.lines[0];
    EXPECT_EQ(logger.lines[1].rfind("[WARN] {0} {1} (format error: ", 0), 0u) << logger.lines[1];
}

TEST(Logger, LongMessagesAreWrittenWhole) {
    CapturingLogger logger;
    std::string longText(10000, 'a');
    longText.back() = 'z';
    logger.Log(Tarn::LogLevel::Info, "{}", longText);
    logger.Log(Tarn::LogLevel::Info, "short");
    // Every buffer of the rotation once, so the long one comes round again.
    for (int i = 0; i < 6; ++i) logger.Log(Tarn::LogLevel::Info, "{}", i);
    // Ninth line, back in the buffer of the first: its payload is 20001 characters, twice what
    // that buffer carried before plus the bar.
    logger.Log(Tarn::LogLevel::Info, "{}|{}", longText, longText);
    ASSERT_EQ(logger.lines.size(), 9u);
    EXPECT_EQ(logger.lines[0], "[INFO] " + longText);
    EXPECT_EQ(logger.lines[1], "[INFO] short");
    EXPECT_EQ(logger.lines[8], "[INFO] " + longText + "|" + longText);
}

TEST(Logger, EachThreadRotatesOverEightBuffers) {
    // A fresh thread starts its rotation at buffer 0.
    std::thread([] {
        std::vector<int> indexes;
        for (int i = 0; i < 9; ++i)
            indexes.push_back(Tarn::Logger::BufferIndex(Tarn::Logger::GetFormatBuffer()));
        EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));

        CapturingLogger logger;
        // The rotation now stands at 1, so these lines use buffers 1 to 7, 0, then 1 again. The
        // checks compare addresses only and hold from any starting point.
        for (int i = 0; i < 9; ++i) logger.Log(Tarn::LogLevel::Info, "{}", i);
        std::set<const char*> distinct(logger.addresses.begin(), logger.addresses.begin() + 8);
        EXPECT_EQ(distinct.size(), 8u);
        EXPECT_EQ(logger.addresses[8], logger.addresses[0]);
    }).join();
}

// Eight threads log at once; every Write checks that its line is still intact after the others
// had time to format theirs, which fails as soon as two threads share a buffer.
TEST(Logger, ConcurrentLinesNeverShareABuffer) {
    // Write runs on eight threads at once here, so the counters are atomic; a plain int could lose
    // counts.
    class CheckingLogger : public Tarn::Logger {
    public:
        std::atomic<int> damaged{0};
        std::atomic<int> written{0};
        void Write(const char* line) override {
            std::string copy(line);
            // Give the other threads time to format while this line is held.
            std::this_thread::yield();
            std::this_thread::yield();
            // Reads the buffer a second time: if another thread had formatted into it since the
            // copy, the two would differ.
            if (copy != line) damaged.fetch_add(1);
            written.fetch_add(1);
        }
    };
    CheckingLogger logger;
    constexpr int kThreads = 8, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            // Length and letter depend on the thread, from 100 times a up to 2200 times h, so
            // foreign text in a buffer changes the line.
            std::string payload(100 + t * 300, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                logger.Log(Tarn::LogLevel::Info, "thread {} line {} {}", t, i, payload);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(logger.written.load(), kThreads * kLines);
    EXPECT_EQ(logger.damaged.load(), 0);
}

TEST(Logger, ConsoleLinesOfConcurrentThreadsNeverMix) {
    class PlainLogger : public Tarn::Logger {};
    PlainLogger logger;
    constexpr int kThreads = 8, kLines = 300;
    // Capture starts before the first thread and is read after the last join; it redirects the
    // stdout of the whole process, so no line may be in flight at either end.
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            std::string payload(50 + t * 100, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) logger.Log(Tarn::LogLevel::Info, "{} {}", t, payload);
        });
    }
    for (auto& thread : threads) thread.join();
    std::string output = testing::internal::GetCapturedStdout();

    std::istringstream in(output);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.rfind("[INFO] ", 0), 0u) << line;
        // The prefix takes characters 0 to 6, so character 7 is the thread number, a single digit
        // as long as kThreads stays at 10 or below.
        int t = line[7] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        ASSERT_EQ(line, "[INFO] " + std::to_string(t) + " " +
                                std::string(50 + t * 100, static_cast<char>('a' + t)));
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(Logger, InstallReplacesTheSlotLogger) {
    // The test needs the installed logger to be one that prints to stdout, as the late line below
    // is captured there.
    Tarn::Logger& before = Tarn::Logger::Instance();
    EXPECT_STREQ(before.LevelPrefix(2), "[INFO] ");

    // Install takes the pointer over; the test keeps its own copy to read the lines and does not
    // delete it.
    auto* capturing = new CapturingLogger();
    EXPECT_EQ(&Tarn::Logger::Install(capturing), capturing);
    EXPECT_EQ(&Tarn::Logger::Instance(), capturing);
    Tarn::Logger::Instance().Log(Tarn::LogLevel::Info, "through the slot {}", 1);
    ASSERT_EQ(capturing->lines.size(), 1u);
    EXPECT_EQ(capturing->lines[0], "[INFO] through the slot 1");
    // The replaced logger is retired, not freed: a thread that still holds it may finish.
    testing::internal::CaptureStdout();
    before.Log(Tarn::LogLevel::Info, "late");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[INFO] late\n");

    EXPECT_EQ(&Tarn::Logger::Install(capturing), capturing); // installing it again is harmless
    // Leaves a plain logger in the slot, so later tests in the process do not log into the
    // capturing one.
    Tarn::Logger::Install(new Tarn::Logger());
    EXPECT_NE(&Tarn::Logger::Instance(), capturing);
}

} // namespace
