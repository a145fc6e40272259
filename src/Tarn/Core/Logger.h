#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/core.h>

namespace Tarn {

/// The levels Logger::Log takes. A level is a plain byte: a number outside the list is written
/// without a prefix.
namespace LogLevel {
inline constexpr std::uint8_t Verbose = 0;
inline constexpr std::uint8_t Debug = 1;
inline constexpr std::uint8_t Info = 2;
inline constexpr std::uint8_t Warning = 3;
inline constexpr std::uint8_t Fatal = 4;
} // namespace LogLevel

/**
 * The process-wide logger. Levels (LogLevel): 0 verbose, 1 debug, 2 info, 3 warning, 4 fatal.
 *
 * Usage: Tarn::Logger::Instance().Log(Tarn::LogLevel::Info, "Saver::Save() -> {}", path);
 *
 * A message is formatted behind the logger's level prefix into one of eight rotating 4096-byte
 * buffers of the calling thread (no heap allocation for lines up to 4096 bytes; longer lines are
 * written whole) and handed to Write as one NUL-terminated line. Log may be called from any
 * thread: every thread rotates over buffers of its own, so concurrent calls never share a buffer.
 *
 * Arguments fmt cannot format are written through their stream output operator; a file-system
 * path is written as the standard quoted-string output writes it (in double quotes, with
 * backslashes and double quotes escaped). A malformed format string does not throw: the line then
 * carries the format text and fmt's complaint.
 */
class Logger {
public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The logger slot: a plain console logger until another logger is installed.
    static Logger& Instance();

    /// Puts a logger into the slot (taking ownership) and returns it. The logger it replaces is
    /// retired, not deleted, so a thread still inside its Write is never left with a freed object.
    /// The slot and its loggers live until the process ends.
    static Logger& Install(Logger* logger);

    /// The prefix of a level ("[INFO] " on the console), or null for a level outside 0-4.
    virtual const char* LevelPrefix(std::uint8_t level) const;

    /// Takes one finished, NUL-terminated line. The console logger prints it with a newline and
    /// flushes; lines from concurrent threads never mix.
    virtual void Write(const char* line);

    template <typename... Args>
    void Log(std::uint8_t level, const char* format, const Args&... args) {
        LogFormatted(level, format, fmt::make_format_args(LogArgument(args)...));
    }

    /// One buffer of the calling thread's rotation of eight: the first call of a thread gets
    /// buffer 0, the ninth buffer 0 again.
    struct FormatBuffer;
    static FormatBuffer& GetFormatBuffer();

    /// The text of a buffer handed out by GetFormatBuffer.
    static const char* BufferText(FormatBuffer& buffer);
    /// The index (0-7) of a buffer in its thread's rotation.
    static int BufferIndex(const FormatBuffer& buffer);

    /// Paths are written as the standard quoted-string output writes them.
    static std::string QuotePath(const std::filesystem::path& path);

    /// Writes a line to standard output with a newline, as one piece, and flushes.
    static void WriteToConsole(const char* line);

protected:
    // Only the slot deletes a logger it holds; derived loggers may be ended by their owners.
    virtual ~Logger() = default;

private:
    friend struct LoggerSlot;

    template <typename T> static constexpr bool kStreamOnly =
            !fmt::is_formattable<T, char>::value && requires(std::ostream & out, const T& value) {
        out << value;
    };

    template <typename T> static decltype(auto) LogArgument(const T& value) {
        if constexpr (std::is_same_v<T, std::filesystem::path>) {
            return QuotePath(value);
        } else if constexpr (kStreamOnly<T>) {
            return StreamText(&value, [](std::ostream& out, const void* p) {
                out << *static_cast<const T*>(p);
            });
        } else {
            return (value);
        }
    }
    static std::string StreamText(const void* value, void (*write)(std::ostream&, const void*));
    void LogFormatted(std::uint8_t level, const char* format, fmt::format_args args);
};

} // namespace Tarn
