#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace g2g {

/**
 * The converter's own message sink: warnings ("[[WARNING]] : "), notices and debug lines
 * ("[[DEBUG]] ", written only from level 4 up) go to every active stream. The converter itself
 * registers no stream, so in the editor its messages are not shown anywhere.
 */
class ConverterLog {
public:
    ConverterLog() = default;
    ConverterLog(const ConverterLog&) = delete;
    ConverterLog& operator=(const ConverterLog&) = delete;
    /// Deletes the registered streams flagged as owned.
    ~ConverterLog();

    ConverterLog& operator<<(const char* text);
    ConverterLog& operator<<(const std::string& text);
    /// Applies a manipulator (the converter uses std::endl) to every active stream.
    ConverterLog& operator<<(std::ostream& (*manipulator)(std::ostream&));

    /// Appends the stream (with its owned flag) unless already registered, makes it active and
    /// returns its position.
    int registerStream(std::ostream* stream, bool owned);
    /// Removes the stream at the position from the active list; positions past the end do nothing.
    void deactivate(int position);
    /// Appends the stream at the position to the active list when absent.
    void activate(int position);

    int level() const { return mLevel; }
    void setLevel(int level) { mLevel = level; }

private:
    std::vector<std::ostream*> mActive;
    std::vector<std::ostream*> mStreams;
    std::vector<bool> mOwned;
    int mLevel = 5;
};

/// The process-wide sink, created on first use.
ConverterLog& GetConverterLog();

} // namespace g2g
