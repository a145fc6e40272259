#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::VisualFSM {

class FSM;
class FSMProject;

/// Changes the project's current machine (either may be null).
class CommandFSMSetCurrent : public Studio::CommandBase {
public:
    CommandFSMSetCurrent(FSMProject* project_, FSM* oldFSM_, FSM* newFSM_)
        : project(project_), oldFSM(oldFSM_), newFSM(newFSM_) {}

    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

    FSMProject* project;
    FSM* oldFSM;
    FSM* newFSM;
};

} // namespace Tarn::VisualFSM
