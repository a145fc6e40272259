/*
 * Formats log lines into per-thread buffers and passes them to whichever logger the process-wide
 * slot holds. LogFormatted takes the thread's next buffer, adds the prefix, the formatted text and
 * a terminating NUL, then calls the virtual Write. The slot is an atomic pointer that Instance
 * fills on first use and Install swaps.
 */
#include "Tarn/Logger.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <sstream>

#include <fmt/format.h>

namespace Tarn {

struct Logger::FormatBuffer {
    fmt::basic_memory_buffer<char, 4096> text;
    int index = 0;
};

namespace {

struct ThreadBuffers {
    std::array<Logger::FormatBuffer, 8> buffers;
    unsigned next = 0;
    ThreadBuffers() {
        for (int i = 0; i < 8; ++i) buffers[i].index = i;
    }
};

// Each thread rotates over its own eight buffers, so two threads never format into the same one.
ThreadBuffers& threadBuffers() {
    thread_local ThreadBuffers buffers;
    return buffers;
}

struct LoggerSlot {
    std::atomic<Logger*> logger{nullptr};
};

// A function-local static is built on first use, so logging also works while other globals are
// still being initialized.
LoggerSlot& slot() {
    static LoggerSlot s;
    return s;
}

} // namespace

Logger& Logger::Instance() {
    static Logger* const initial = [] {
        Logger* console = new Logger();
        Logger* expected = nullptr;
        // The console logger enters the slot only if it is still empty.
        slot().logger.compare_exchange_strong(expected, console);
        return console;
    }();
    (void)initial;
    return *slot().logger.load(std::memory_order_acquire);
}

Logger& Logger::Install(Logger* logger) {
    // Fills the slot first, so a later first call to Instance has nothing left to create. The
    // logger passed in must be neither null nor the one already held, which is deleted below;
    // references to the previous logger end here.
    Instance();
    Logger* previous = slot().logger.exchange(logger, std::memory_order_acq_rel);
    delete previous;
    return *logger;
}

const char* Logger::LevelPrefix(std::uint8_t level) const {
    static constexpr const char* prefixes[] = {"[VERBOSE] ", "[DEBUG] ", "[INFO] ", "[WARN] ",
                                               "[FATAL] "};
    return level < 5 ? prefixes[level] : nullptr;
}

void Logger::Write(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Logger::FormatBuffer& Logger::GetFormatBuffer() {
    ThreadBuffers& tb = threadBuffers();
    // The counter may overflow: 2^32 is a multiple of 8, so the rotation continues without a jump.
    return tb.buffers[tb.next++ % 8];
}

const char* Logger::BufferText(FormatBuffer& buffer) {
    return buffer.text.data();
}

int Logger::BufferIndex(const FormatBuffer& buffer) {
    return buffer.index;
}

std::string Logger::QuotePath(const std::filesystem::path& path) {
    std::ostringstream out;
    out << std::quoted(path.string());
    return out.str();
}

void Logger::LogFormatted(std::uint8_t level, const char* format, fmt::format_args args) {
    FormatBuffer& buffer = GetFormatBuffer();
    auto& text = buffer.text;
    text.clear();
    if (const char* prefix = LevelPrefix(level)) {
        text.append(fmt::string_view(prefix));
    }
    try {
        fmt::vformat_to(fmt::appender(text), fmt::string_view(format), args);
    } catch (const fmt::format_error& e) {
        // A malformed format must not end the program: write the format text as it stands.
        text.append(fmt::string_view(format));
        text.append(fmt::string_view(" (format error: "));
        text.append(fmt::string_view(e.what()));
        text.push_back(')');
    }
    // The buffer does not terminate its text itself, and Write expects a C string.
    text.push_back('\0');
    Write(text.data());
}

} // namespace Tarn
