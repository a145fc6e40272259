#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio {

/// Marker that closes the open merge session (and advances the history's merge stamp) when
/// its manager's flush submits it. Never run, never a history entry.
class CommandCloseMergeSession : public CommandBase {
public:
    void submit(CommandExecutionList& execution, CommandProcessedList& processed,
                CommandHistory& history, std::uint32_t action) override;
};

} // namespace Tarn::Studio
