#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio {

/// Marker that opens a merge session when its manager's flush submits it (see
/// `CommandManager::OpenMergeSession`). Never run, never a history entry.
class CommandOpenMergeSession : public CommandBase {
public:
    void submit(CommandExecutionList& execution, CommandProcessedList& processed,
                CommandHistory& history, std::uint32_t action) override;
};

} // namespace Tarn::Studio
