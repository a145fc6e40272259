#pragma once

// Collects the lines logged while a LogCapture lives, then puts a console logger back.

#include "Tarn/Core/Logger.h"

#include <string>
#include <vector>

namespace TarnTest {

class CaptureLogger : public Tarn::Logger {
public:
    std::vector<std::string> lines;
    void Write(const char* line) override { lines.emplace_back(line); }
};

struct LogCapture {
    CaptureLogger* logger = new CaptureLogger();
    LogCapture() { Tarn::Logger::Install(logger); }
    ~LogCapture() { Tarn::Logger::Install(new Tarn::Logger()); }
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
