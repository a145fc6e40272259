/*
 * Builds, links, copies and empties the graph of one state machine. Components are registered with
 * the project, which holds them, and in byId. A transition with a complete link is also entered in
 * the links map and in the link sets of its end states, and enterLink() and leaveLink() keep those
 * two in step. States must therefore exist before the transitions that join them. Edits made
 * through connect() and requestRemove() also go onto the shared undo history.
 */
#include "Tarn/VisualFSM/FSM.h"

#include <climits>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/VisualFSM/CommandFSMAddOrRemove.h"
#include "Tarn/VisualFSM/CommandFSMSetCurrent.h"
#include "Tarn/VisualFSM/CommandTransitionAddOrRemove.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {

FSM::FSM(FSMProject* project_) : Component(project_, nullptr) {}

// A given id is used as it stands and leaves idCounter alone; a component already indexed under
// that id is displaced from byId but stays with the project.
void FSM::registerComponent(Component* component, const UUID& wanted, int wantedId) {
    component->uuid = project->uniqueUuid(wanted);
    component->id = wantedId == -1 ? ++project->idCounter : wantedId;
    project->adopt(component);
    byId[component->id] = component;
}

State* FSM::createState(std::string_view stateName, const UUID& stateUuid, int stateId,
                        FlagSet* flags) {
    auto* state = new State(project, this);
    state->name = stateName;
    registerComponent(state, stateUuid, stateId);
    states.push_back(state);
    state->runnables.flagSet = flags ? flags : project->flagSet.get();
    return state;
}

Transition* FSM::createTransition(std::string_view trigger, const UUID& transitionUuid,
                                  int transitionId, const Link& transitionLink, FlagSet* flags) {
    // The link is set before enterLink() runs, because the map and the link sets file the
    // transition by it. An incomplete link leaves the transition reachable through byId only.
    auto* transition = new Transition(project, this);
    transition->name = TriggerDisplayText(trigger);
    transition->link = transitionLink;
    registerComponent(transition, transitionUuid, transitionId);
    enterLink(transition);
    transition->flagSet = flags ? flags : project->flagSet.get();
    return transition;
}

namespace {

// The lookup goes by link, so it can hit another transition with the same link; the pointer
// comparison keeps that one in place.
void EraseFromLinkSet(State* state, Transition* transition) {
    if (!state) return;
    auto it = state->links.find(transition);
    if (it != state->links.end() && *it == transition) state->links.erase(it);
}

} // namespace

void FSM::enterLink(Transition* transition) {
    const Link& key = transition->link;
    if (!key.complete()) return;
    auto [it, inserted] = links.try_emplace(key, transition);
    // The old holder has to leave the link sets first, or its equal link would keep the new
    // transition from being inserted. It stays in byId and in the project.
    if (!inserted && it->second != transition) {
        // The transition it replaces no longer ends at its states.
        for (int end : {key.prevState, key.nextState}) EraseFromLinkSet(findState(end), it->second);
        it->second = transition;
    }
    for (int end : {key.prevState, key.nextState}) {
        if (State* state = findState(end)) state->links.insert(transition);
    }
}

void FSM::leaveLink(Transition* transition) {
    const Link& key = transition->link;
    auto it = links.find(key);
    // Another transition may have taken over this link since, and its map entry must survive.
    if (it != links.end() && it->second == transition) links.erase(it);
    for (int end : {key.prevState, key.nextState}) EraseFromLinkSet(findState(end), transition);
}

bool FSM::hasTransitionBetween(int prevState, int nextState) const {
    // The map sorts by both states before the pins, so the lowest possible pins land on the first
    // link of the pair. Asking for 101 to 102 when only 101 to 103 exists lands on the latter, and
    // the nextState test turns it down.
    auto it = links.lower_bound(Link{prevState, INT_MIN, nextState, INT_MIN});
    return it != links.end() && it->first.prevState == prevState &&
           it->first.nextState == nextState;
}

State* FSM::findState(int stateId) const {
    auto it = byId.find(stateId);
    // Transitions share this index, so asState() is what keeps a transition's id from being
    // returned as a state.
    return it != byId.end() ? it->second->asState() : nullptr;
}

Transition* FSM::transitionAt(int stateId, int pin) const {
    State* state = findState(stateId);
    if (!state) return nullptr;
    auto it = state->links.lower_bound(Link{stateId, pin, 0, kInputPin});
    if (it == state->links.end()) return nullptr;
    Transition* transition = *it;
    // The set also holds transitions arriving at the state, and lower_bound may stop at a later
    // pin, so the hit must be checked.
    return transition->link.prevState == stateId && transition->link.fromPin == pin ? transition
                                                                                    : nullptr;
}

void FSM::clear() {
    initialState = nullptr;
    incremental = 100;
    for (auto& [componentId, component] : byId) {
        // Only a component that the project gives up is deleted here. The lists hold stale
        // pointers until they are emptied below.
        if (project->release(component)) delete component;
    }
    states.clear();
    links.clear();
    byId.clear();
}

void FSM::reassignInitialState(const State* leaving) {
    if (initialState != leaving) return;
    initialState = nullptr;
    for (State* state : states) {
        if (state != leaving && !state->removed()) {
            initialState = state;
            return;
        }
    }
}

bool FSM::copyTo(Component* target) const {
    FSM* machine = target ? target->asFSM() : nullptr;
    if (!machine) return false;
    machine->clear();
    machine->incremental = incremental;
    FlagSet* flags = machine->project->flagSet.get();
    for (const State* state : states) {
        state->copyTo(machine->createState(state->name, UUID{}, state->id, flags));
    }
    // Walks the link map, so a transition without a complete link is not copied. The states are
    // already there for enterLink() to find.
    for (const auto& [key, transition] : links) {
        transition->copyTo(
                machine->createTransition(transition->name, UUID{}, transition->id, key, flags));
    }
    // Looked up by id, since the source's pointer belongs to the source machine.
    machine->initialState = initialState ? machine->findState(initialState->id) : nullptr;
    return true;
}

} // namespace Tarn::VisualFSM

namespace Tarn::VisualFSM {

Transition* FSM::connect(const Link& drawn) {
    ++incremental;
    Transition* transition = createTransition("", UUID{}, incremental, drawn, nullptr);
    // The transition is already in place, hence Applied rather than Redo.
    FSMHistory().Push<CommandTransitionAddOrRemove<false>>(Studio::CommandAction::Applied, this,
                                                           transition);
    return transition;
}

void FSM::requestRemove() {
    Studio::CommandManager& history = FSMHistory();
    bool batch = false;
    if (project->current == this) {
        history.BeginBatch();
        batch = true;
        // The removed machine must not stay current: the first other listed machine takes over.
        FSM* next = nullptr;
        for (const auto& [key, machine] : project->fsmsByUuid) {
            if (machine && machine != this) {
                next = machine;
                break;
            }
        }
        history.Push<CommandFSMSetCurrent>(Studio::CommandAction::Redo, project, this, next);
    }
    history.Push<CommandFSMAddOrRemove<true>>(Studio::CommandAction::Redo, project, this);
    // The local flag is needed because the commands change project->current and clear this
    // machine's project pointer.
    if (batch) history.EndBatch();
}

} // namespace Tarn::VisualFSM
