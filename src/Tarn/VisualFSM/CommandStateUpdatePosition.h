#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::VisualFSM {

class State;

/// A state node moved in the graph: the state's x and y and the node's grid position.
class CommandStateUpdatePosition : public Studio::CommandBase {
public:
    struct Position {
        float x = 0.0f;
        float y = 0.0f;
    };

    CommandStateUpdatePosition(State* state_, Position oldPosition_, Position newPosition_)
        : state(state_), oldPosition(oldPosition_), newPosition(newPosition_) {}

    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

    State* state;
    Position oldPosition;
    Position newPosition;
};

} // namespace Tarn::VisualFSM
