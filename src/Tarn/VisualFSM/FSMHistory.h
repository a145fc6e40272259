#pragma once

namespace Tarn::Studio {
class CommandManager;
}

namespace Tarn::VisualFSM {

/// The state-machine editor's own command manager ("VisualFSM"), apart from the map project's
/// history: every undoable edit of the editor is queued here.
Studio::CommandManager& FSMHistory();

} // namespace Tarn::VisualFSM
