#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::VisualFSM {

class FSM;
class State;

/// Changes a machine's initial state (either may be null).
class CommandStateSetInitialState : public Studio::CommandBase {
public:
    CommandStateSetInitialState(FSM* fsm_, State* oldState_, State* newState_)
        : fsm(fsm_), oldState(oldState_), newState(newState_) {}

    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

    FSM* fsm;
    State* oldState;
    State* newState;
};

} // namespace Tarn::VisualFSM
