#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::VisualFSM {

class FSM;
class Transition;

/// Adds (Remove false) or removes (Remove true) a transition: the machine's id index and link
/// map and the link sets of both end states.
template <bool Remove> class CommandTransitionAddOrRemove : public Studio::CommandBase {
public:
    CommandTransitionAddOrRemove(FSM* fsm_, Transition* transition_)
        : fsm(fsm_), transition(transition_) {}

    bool redo() override { return Remove ? remove() : add(); }
    bool undo() override { return Remove ? add() : remove(); }
    bool isUndoable() const override { return true; }

    FSM* fsm;
    Transition* transition;

private:
    bool add();
    bool remove();
};

extern template class CommandTransitionAddOrRemove<false>;
extern template class CommandTransitionAddOrRemove<true>;

} // namespace Tarn::VisualFSM
