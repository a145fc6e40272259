#pragma once

#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/VisualFSM/Link.h"

namespace Tarn::VisualFSM {

class FSM;
class Transition;

/// Moves a transition from one link to another: the machine's link map and the end states' link
/// sets follow.
class CommandTransitionReconnect : public Studio::CommandBase {
public:
    CommandTransitionReconnect(FSM* fsm_, Transition* transition_, const Link& oldLink_,
                               const Link& newLink_)
        : fsm(fsm_), transition(transition_), oldLink(oldLink_), newLink(newLink_) {}

    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

    FSM* fsm;
    Transition* transition;
    Link oldLink;
    Link newLink;
};

} // namespace Tarn::VisualFSM
