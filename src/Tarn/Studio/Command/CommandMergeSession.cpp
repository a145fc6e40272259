/*
 * Both markers do their work at submit time: they open or close the history's session, then join
 * the processed list for disposal and leave the execution list alone.
 */
#include "Tarn/Studio/Command/CommandCloseMergeSession.h"
#include "Tarn/Studio/Command/CommandOpenMergeSession.h"

#include "Tarn/Studio/Command/CommandHistory.h"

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
