/*
 * Both commands act on the history itself: submit opens or closes a merge session there at once,
 * then puts the command on the processed list, leaving the execution list unused.
 */
#include "Tarn/Studio/CommandCloseMergeSession.h"
#include "Tarn/Studio/CommandOpenMergeSession.h"

#include "Tarn/Studio/CommandHistory.h"

namespace Tarn::Studio {

void CommandOpenMergeSession::submit(CommandExecutionList&, CommandProcessedList& processed,
        CommandHistory& history, std::uint32_t) {
    history.OpenMergeSession();
    processed.push_back(this);
}

void CommandCloseMergeSession::submit(CommandExecutionList&, CommandProcessedList& processed,
        CommandHistory& history, std::uint32_t) {
    history.CloseMergeSession();
    processed.push_back(this);
}

} // namespace Tarn::Studio
