#pragma once

#include <cstdint>

#include "Tarn/Core/Logger.h"

namespace Tarn::Studio::IntegrationUI {

class MessageBoard;

/**
 * The logger that feeds the Message window. Prefixes "V/", "D/", "I/", "W/", "F/" (none for a
 * level outside 0-4). Every line is echoed to standard output when echoToConsole is set; a line
 * reaches the board unless it starts with a level head (a letter and '/') below minimumLevel
 * ('V' 0, 'D' 1, 'I' 2, 'W' 3, any other letter 4). Lines from any thread reach the board safely
 * (MessageBoard queues them for its owner thread).
 */
class ViewMessageBoardLogger : public Tarn::Logger {
public:
    ViewMessageBoardLogger(MessageBoard* board, bool echoToConsole, std::uint8_t minimumLevel)
        : mBoard(board), mEchoToConsole(echoToConsole), mMinimumLevel(minimumLevel) {}
    ~ViewMessageBoardLogger() override = default;

    const char* LevelPrefix(std::uint8_t level) const override;
    void Write(const char* line) override;

    MessageBoard* board() const { return mBoard; }
    bool echoToConsole() const { return mEchoToConsole; }
    std::uint8_t minimumLevel() const { return mMinimumLevel; }

private:
    MessageBoard* mBoard; // not owned
    bool mEchoToConsole;
    std::uint8_t mMinimumLevel;
};

/// Puts a ViewMessageBoardLogger over the board into the process-wide logger slot in place of the
/// logger held there, and returns the slot's logger.
Tarn::Logger& InstallViewMessageBoardLogger(MessageBoard& board, bool echoToConsole,
                                            std::uint8_t minimumLevel);

} // namespace Tarn::Studio::IntegrationUI
