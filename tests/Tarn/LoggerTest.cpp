/*
 * Checks the finished text that Log passes to Write, using a subclass that stores lines instead of
 * printing them.
 */
#include "Tarn/Logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CapturingLogger : public Tarn::Logger {
public:
    std::vector<std::string> lines;
    void Write(const char* line) override { lines.emplace_back(line); }
};

TEST(Logger, FormatsBehindTheConsolePrefix) {
    CapturingLogger logger;
    logger.Log(2, "Saver::Save() -> {}", std::filesystem::path("/tmp/a b.tsproj"));
    // Doubled braces come out as single ones and use up no argument, so 7 fills the first plain
    // pair.
    logger.Log(3, "{{literal}} {} {}", 7, "x");
    ASSERT_EQ(logger.lines.size(), 2u);
    EXPECT_EQ(logger.lines[0], "[INFO] Saver::Save() -> \"/tmp/a b.tsproj\"");
    EXPECT_EQ(logger.lines[1], "[WARN] {literal} 7 x");
}

} // namespace
