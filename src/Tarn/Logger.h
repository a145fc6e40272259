#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/core.h>

namespace Tarn {

/**
 * The process-wide logger. Levels: 0 verbose, 1 debug, 2 info, 3 warning, 4 fatal.
 *
 * Usage: Tarn::Logger::Instance().Log(2, "Saver::Save() -> {}", path);
 *
 * A message is formatted behind the logger's level prefix into one of eight rotating 4096-byte
 * buffers of the calling thread (no heap allocation for lines up to 4096 bytes; longer lines are
 * written whole) and handed to Write as one NUL-terminated line. Log may be called from any thread.
 */
class Logger {
public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The logger slot: a plain console logger until another logger is installed.
    static Logger& Instance();

    /// Replaces the logger held by the slot (takes ownership) and returns the slot's new logger.
    static Logger& Install(Logger* logger);

    /// The prefix of a level ("[INFO] " on the console), or null for a level outside 0-4.
    virtual const char* LevelPrefix(std::uint8_t level) const;

    /// Takes one finished, NUL-terminated line. The console logger prints it with a newline.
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

protected:
    // The slot deletes the logger it holds when another one is installed; subclasses never
    // leave it by another way.
    virtual ~Logger() = default;

private:
    template <typename T> static decltype(auto) LogArgument(const T& value) {
        if constexpr (std::is_same_v<T, std::filesystem::path>) {
            return QuotePath(value);
        } else {
            return (value);
        }
    }
    void LogFormatted(std::uint8_t level, const char* format, fmt::format_args args);
};

} // namespace Tarn
