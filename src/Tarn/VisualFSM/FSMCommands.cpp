// Redo and undo of the state-machine editor's commands.
#include <algorithm>

#include "Tarn/Studio/Command/CommandSystem.h"
#include "Tarn/VisualFSM/CommandFSMAddOrRemove.h"
#include "Tarn/VisualFSM/CommandFSMSetCurrent.h"
#include "Tarn/VisualFSM/CommandStateAddOrRemove.h"
#include "Tarn/VisualFSM/CommandStateSetInitialState.h"
#include "Tarn/VisualFSM/CommandStateUpdatePosition.h"
#include "Tarn/VisualFSM/CommandTransitionAddOrRemove.h"
#include "Tarn/VisualFSM/CommandTransitionReconnect.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/NodePositions.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {

Studio::CommandManager& FSMHistory() {
    // The manager is looked up on the first call only; later calls reuse the same reference.
    static Studio::CommandManager& manager =
            Studio::CommandSystem::Instance().GetManager("VisualFSM");
    return manager;
}

// ---- States ---------------------------------------------------------------------------------------

template <bool Remove> bool CommandStateAddOrRemove<Remove>::add() {
    auto& states = fsm->states;
    // Puts the state back in its old place. Removing B from A, B, C stores index 1, and adding it
    // again inserts at 1 and restores the order. An index past the end appends and records the
    // actual position, which a later remove() uses.
    if (index < states.size()) {
        states.insert(states.begin() + static_cast<std::ptrdiff_t>(index), state);
    } else {
        index = states.size();
        states.push_back(state);
    }
    state->parent = fsm;
    state->stateBits &= ~kComponentRemoved;
    // The node goes back to the coordinates that remove() saved in the state.
    MoveNodePosition(state->id, state->x, state->y);
    return true;
}

// Takes the state out of the list without deleting it, so that add() can bring it back. The byId
// entry stays, which means findState() still returns a removed state; callers that care must test
// removed().
template <bool Remove> bool CommandStateAddOrRemove<Remove>::remove() {
    auto& states = fsm->states;
    if (index < states.size() && states[index] == state) {
        // The stored index is trusted only while it still points at this state; otherwise the list
        // is searched and the index corrected.
        states.erase(states.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (auto it = std::find(states.begin(), states.end(), state); it != states.end()) {
        index = static_cast<std::size_t>(it - states.begin());
        states.erase(it);
    }
    state->parent = nullptr;
    state->stateBits |= kComponentRemoved;
    float x = 0.0f, y = 0.0f;
    // The node may have been moved in the canvas, so its current position is kept for add().
    // Without a known position the state's own coordinates stand.
    if (FindNodePosition(state->id, &x, &y)) {
        state->x = x;
        state->y = y;
    }
    return true;
}

// The members are defined in this source file, so both variants must be instantiated here for
// other files to link against them.
template class CommandStateAddOrRemove<false>;
template class CommandStateAddOrRemove<true>;

bool CommandStateSetInitialState::redo() {
    fsm->initialState = newState;
    return true;
}

bool CommandStateSetInitialState::undo() {
    fsm->initialState = oldState;
    return true;
}

bool CommandStateUpdatePosition::redo() {
    state->x = newPosition.x;
    state->y = newPosition.y;
    // State and canvas node are moved together, because add() later places the node from the
    // state's coordinates.
    MoveNodePosition(state->id, state->x, state->y);
    return true;
}

bool CommandStateUpdatePosition::undo() {
    state->x = oldPosition.x;
    state->y = oldPosition.y;
    MoveNodePosition(state->id, state->x, state->y);
    return true;
}

// ---- Transitions ----------------------------------------------------------------------------------

template <bool Remove> bool CommandTransitionAddOrRemove<Remove>::add() {
    // Unlike the state command, this one maintains byId itself. The id goes in first, then
    // enterLink() restores the map entry and both link sets from the link the transition kept
    // while removed.
    fsm->byId[transition->id] = transition;
    fsm->enterLink(transition);
    transition->parent = fsm;
    transition->stateBits &= ~kComponentRemoved;
    return true;
}

template <bool Remove> bool CommandTransitionAddOrRemove<Remove>::remove() {
    auto it = fsm->byId.find(transition->id);
    // The id may by now belong to another transition, whose entry must stay.
    if (it != fsm->byId.end() && it->second == transition) fsm->byId.erase(it);
    fsm->leaveLink(transition);
    transition->parent = nullptr;
    transition->stateBits |= kComponentRemoved;
    return true;
}

template class CommandTransitionAddOrRemove<false>;
template class CommandTransitionAddOrRemove<true>;

namespace {

// The link is the sort key of the containers, so it may change only while the transition is out of
// them. Setting it to the old value first makes leaveLink() search where the transition was filed.
void MoveTransition(FSM* fsm, Transition* transition, const Link& from, const Link& to) {
    transition->link = from;
    fsm->leaveLink(transition);
    transition->link = to;
    fsm->enterLink(transition);
}

} // namespace

bool CommandTransitionReconnect::redo() {
    MoveTransition(fsm, transition, oldLink, newLink);
    return true;
}

bool CommandTransitionReconnect::undo() {
    MoveTransition(fsm, transition, newLink, oldLink);
    return true;
}

// ---- Machines -------------------------------------------------------------------------------------

template <bool Remove> bool CommandFSMAddOrRemove<Remove>::add() {
    fsm->project = project;
    project->fsmsByUuid[fsm->uuid] = fsm;
    project->fsmsByName.emplace(fsm->name, fsm->uuid);
    return true;
}

template <bool Remove> bool CommandFSMAddOrRemove<Remove>::remove() {
    // Several machines can share a name, so the entry to erase is the one that also carries this
    // uuid. Erasing by name alone would drop the others too.
    auto [first, last] = project->fsmsByName.equal_range(fsm->name);
    for (auto it = first; it != last; ++it) {
        if (it->second == fsm->uuid) {
            project->fsmsByName.erase(it);
            break;
        }
    }
    project->fsmsByUuid.erase(fsm->uuid);
    // While removed, the machine has no project, so methods that use it, such as createState() and
    // clear(), must not be called until add() restores the pointer.
    fsm->project = nullptr;
    return true;
}

template class CommandFSMAddOrRemove<false>;
template class CommandFSMAddOrRemove<true>;

bool CommandFSMSetCurrent::redo() {
    // Null is possible: requestRemove() passes it when no other machine is left.
    project->current = newFSM;
    return true;
}

bool CommandFSMSetCurrent::undo() {
    project->current = oldFSM;
    return true;
}

} // namespace Tarn::VisualFSM
