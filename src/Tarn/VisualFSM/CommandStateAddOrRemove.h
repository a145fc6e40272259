#pragma once

#include <cstddef>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::VisualFSM {

class FSM;
class State;

/**
 * Adds (Remove false) or removes (Remove true) a state in its machine's state list, keeping its
 * list position and its node position for the way back. Neither direction touches the machine's
 * id index, its initial state or the state's links.
 */
template <bool Remove> class CommandStateAddOrRemove : public Studio::CommandBase {
public:
    CommandStateAddOrRemove(FSM* fsm_, State* state_) : fsm(fsm_), state(state_) {}

    bool redo() override { return Remove ? remove() : add(); }
    bool undo() override { return Remove ? add() : remove(); }
    bool isUndoable() const override { return true; }

    FSM* fsm;
    State* state;
    std::size_t index = 0;

private:
    bool add();
    bool remove();
};

extern template class CommandStateAddOrRemove<false>;
extern template class CommandStateAddOrRemove<true>;

} // namespace Tarn::VisualFSM
