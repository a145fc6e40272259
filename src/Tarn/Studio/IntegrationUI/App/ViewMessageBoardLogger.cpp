/*
 * Turns level numbers into line prefixes and passes finished lines on, first unfiltered to the
 * console, then filtered by their level head to the message board.
 */
#include "Tarn/Studio/IntegrationUI/App/ViewMessageBoardLogger.h"

#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

std::uint8_t levelOfHead(char head) {
    switch (head) {
    case 'V': return 0;
    case 'D': return 1;
    case 'I': return 2;
    case 'W': return 3;
    default: return 4;
    }
}

} // namespace

const char* ViewMessageBoardLogger::LevelPrefix(std::uint8_t level) const {
    static constexpr const char* prefixes[] = {"V/", "D/", "I/", "W/", "F/"};
    return level < 5 ? prefixes[level] : nullptr;
}

void ViewMessageBoardLogger::Write(const char* line) {
    if (mEchoToConsole) WriteToConsole(line);
    // Testing line[0] first keeps the read of line[1] inside an empty string. With a minimum of 2,
    // "D/..." stops here, already echoed, while a line without a head goes on.
    if (line[0] != '\0' && line[1] == '/' && levelOfHead(line[0]) < mMinimumLevel) return;
    if (mBoard) mBoard->append(line, true);
}

Tarn::Logger& InstallViewMessageBoardLogger(MessageBoard& board, bool echoToConsole,
                                            std::uint8_t minimumLevel) {
    return Tarn::Logger::Install(new ViewMessageBoardLogger(&board, echoToConsole, minimumLevel));
}

} // namespace Tarn::Studio::IntegrationUI
