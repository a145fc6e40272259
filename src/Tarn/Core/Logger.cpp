#include "Tarn/Core/Logger.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

namespace Tarn {

// 4096 bytes inline; a line that once needed more keeps its heap storage for the next time.
// (Formatting goes through fmt's compiled core, not fmt/format.h, which would instantiate the
// whole formatter in this file.)
struct Logger::FormatBuffer {
    char inlineText[4096];
    std::vector<char> heapText;
    char* text = inlineText;
    std::size_t size = 0;
    std::size_t capacity = sizeof inlineText;
    int index = 0;

    void reserve(std::size_t needed) {
        if (needed <= capacity) return;
        bool wasInline = text == inlineText;
        heapText.resize(needed); // keeps what the heap storage held
        if (wasInline) std::copy(inlineText, inlineText + size, heapText.data());
        text = heapText.data();
        capacity = needed;
    }
    void append(const char* part, std::size_t length) {
        reserve(size + length);
        std::copy(part, part + length, text + size);
        size += length;
    }
    void append(std::string_view part) { append(part.data(), part.size()); }
};

namespace {

struct ThreadBuffers {
    std::array<Logger::FormatBuffer, 8> buffers;
    unsigned next = 0;
    ThreadBuffers() {
        for (int i = 0; i < 8; ++i) buffers[i].index = i;
    }
};

// Each thread rotates over its own eight buffers, so two threads never format into the same one,
// and a caller may keep a line while nested code logs.
ThreadBuffers& threadBuffers() {
    thread_local ThreadBuffers buffers;
    return buffers;
}

} // namespace

// The slot and every logger it held live until the process ends, so that destructors of other
// static objects and threads still running at exit can log.
struct LoggerSlot {
    std::atomic<Logger*> logger{nullptr};
    std::mutex retiredLock;
    std::vector<Logger*> retired;
};

namespace {

LoggerSlot& slot() {
    static LoggerSlot* const s = new LoggerSlot;
    return *s;
}

} // namespace

Logger& Logger::Instance() {
    LoggerSlot& s = slot();
    Logger* logger = s.logger.load(std::memory_order_acquire);
    if (logger) return *logger;
    static Logger* const console = [&s] {
        auto* plain = new Logger();
        Logger* expected = nullptr;
        if (!s.logger.compare_exchange_strong(expected, plain)) {
            delete plain; // another logger was installed first
            return expected;
        }
        return static_cast<Logger*>(plain);
    }();
    (void)console;
    return *s.logger.load(std::memory_order_acquire);
}

Logger& Logger::Install(Logger* logger) {
    Instance();
    LoggerSlot& s = slot();
    Logger* previous = s.logger.exchange(logger, std::memory_order_acq_rel);
    if (previous && previous != logger) {
        std::lock_guard guard(s.retiredLock);
        s.retired.push_back(previous);
    }
    return *logger;
}

const char* Logger::LevelPrefix(std::uint8_t level) const {
    static constexpr const char* prefixes[] = {"[VERBOSE] ", "[DEBUG] ", "[INFO] ", "[WARN] ",
                                               "[FATAL] "};
    return level < 5 ? prefixes[level] : nullptr;
}

void Logger::WriteToConsole(const char* line) {
    // One locked stretch per line, so that lines of concurrent threads never interleave.
    static std::mutex consoleLock;
    std::lock_guard guard(consoleLock);
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Logger::Write(const char* line) { WriteToConsole(line); }

Logger::FormatBuffer& Logger::GetFormatBuffer() {
    ThreadBuffers& tb = threadBuffers();
    return tb.buffers[tb.next++ % 8];
}

const char* Logger::BufferText(FormatBuffer& buffer) { return buffer.text; }

int Logger::BufferIndex(const FormatBuffer& buffer) { return buffer.index; }

std::string Logger::QuotePath(const std::filesystem::path& path) {
    // As std::quoted writes it: double quotes around, backslash before '\\' and '"'.
    const std::string& native = path.native();
    std::string quoted;
    quoted.reserve(native.size() + 2);
    quoted.push_back('"');
    for (char c : native) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string Logger::StreamText(const void* value, void (*write)(std::ostream&, const void*)) {
    std::ostringstream out;
    write(out, value);
    return out.str();
}

void Logger::LogFormatted(std::uint8_t level, const char* format, fmt::format_args args) {
    FormatBuffer& buffer = GetFormatBuffer();
    buffer.size = 0;
    if (const char* prefix = LevelPrefix(level)) buffer.append(std::string_view(prefix));
    const std::size_t prefixSize = buffer.size;
    try {
        // Room for the NUL is kept; a longer text is formatted again into storage of its size.
        std::size_t room = buffer.capacity - prefixSize - 1;
        auto result = fmt::vformat_to_n(buffer.text + prefixSize, room, format, args);
        if (result.size > room) {
            buffer.reserve(prefixSize + result.size + 1);
            fmt::vformat_to_n(buffer.text + prefixSize, result.size, format, args);
        }
        buffer.size = prefixSize + result.size;
    } catch (const std::exception& e) {
        // A malformed format must not end the program: write the format text as it stands.
        buffer.size = prefixSize;
        buffer.append(std::string_view(format));
        buffer.append(std::string_view(" (format error: "));
        buffer.append(std::string_view(e.what()));
        buffer.append(")", 1);
    }
    buffer.append("", 1);
    Write(buffer.text);
}

} // namespace Tarn
