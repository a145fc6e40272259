#pragma once

// Collects the lines logged while a LogCapture lives, then puts back the logger it found.

#include "Tarn/Core/Logger.h"

#include <string>
#include <vector>

namespace TarnTest {

class CaptureLogger : public Tarn::Logger {
public:
    std::vector<std::string> lines;
    void Write(const char* line) override { lines.emplace_back(line); }
};

/// Puts back, when it ends, the logger installed when it was made: a test that installs loggers
/// of its own leaves the next test in the same process the logger it expects (for one, a capture
/// installed once for the whole process).
class LoggerKeeper {
public:
    LoggerKeeper() = default;
    ~LoggerKeeper() { Tarn::Logger::Install(&mPrevious); }
    LoggerKeeper(const LoggerKeeper&) = delete;
    LoggerKeeper& operator=(const LoggerKeeper&) = delete;

private:
    Tarn::Logger& mPrevious = Tarn::Logger::Instance();
};

struct LogCapture {
    LoggerKeeper keeper; // first made, last ended
    CaptureLogger* logger = new CaptureLogger();
    LogCapture() { Tarn::Logger::Install(logger); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& text) const { return count(text) > 0; }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& line : logger->lines) n += line.find(text) != std::string::npos;
        return n;
    }
    /// Every line, one per line, for failure messages.
    std::string all() const {
        std::string text;
        for (const auto& line : logger->lines) text += line + "\n";
        return text;
    }
};

} // namespace TarnTest
