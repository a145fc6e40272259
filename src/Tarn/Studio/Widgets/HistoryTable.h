#pragma once

#include <cstddef>
#include <span>

#include "Tarn/Studio/Widgets/Component.h"

namespace Tarn::Studio {

class CommandHistory;
class CommandManager;

/**
 * Draws a command history as rows "  icon  name", oldest first, inside the current ImGui
 * window: the current entry is shown selected, undone entries in the disabled-text colour. A
 * left click on an applied row queues an undo down to it, on an undone row a redo up to it;
 * the current row reacts to no click. The requests take effect at the manager's next flush.
 */
class HistoryTable : public Component {
public:
    /// Longest row text in bytes, NUL included; longer texts are cut at a character boundary.
    static constexpr std::size_t kRowTextSize = 128;

    /// Shows `history` and queues the requests of clicks on `requests` (null: the main manager).
    explicit HistoryTable(CommandHistory* history, CommandManager* requests = nullptr);

    void render() override;

    /// Writes "  icon  name" into `out`, cut to fit without splitting a UTF-8 character.
    static void FormatRow(std::span<char> out, const char* icon, const char* name);

private:
    CommandHistory* mHistory;  // not owned
    CommandManager* mRequests; // not owned
};

} // namespace Tarn::Studio
