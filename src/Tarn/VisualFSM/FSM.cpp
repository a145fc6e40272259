#include "Tarn/VisualFSM/FSM.h"

#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {

FSM::FSM(FSMProject* project_) : Component(project_, nullptr) {}

void FSM::registerComponent(Component* component, const UUID& wanted, int wantedId) {
    component->uuid = project->uniqueUuid(wanted);
    component->id = wantedId == -1 ? ++project->idCounter : wantedId;
    project->adopt(component);
    byId[component->id] = component;
}

State* FSM::createState(std::string_view stateName, const UUID& stateUuid, int stateId, FlagSet* flags) {
    auto* state = new State(project, this);
    state->name = stateName;
    registerComponent(state, stateUuid, stateId);
    states.push_back(state);
    state->runnables.flagSet = flags ? flags : project->flagSet.get();
    return state;
}

Transition* FSM::createTransition(std::string_view trigger, const UUID& transitionUuid, int transitionId,
                                  const Link& transitionLink, FlagSet* flags) {
    auto* transition = new Transition(project, this);
    transition->name = TriggerDisplayText(trigger);
    transition->link = transitionLink;
    registerComponent(transition, transitionUuid, transitionId);
    if (transitionLink.complete()) {
        auto [it, inserted] = links.try_emplace(transitionLink, transition);
        if (!inserted) {
            // The transition it replaces no longer ends at its states.
            for (int end : {transitionLink.prevState, transitionLink.nextState}) {
                if (State* state = findState(end)) state->links.erase(it->second);
            }
            it->second = transition;
        }
        for (int end : {transitionLink.prevState, transitionLink.nextState}) {
            if (State* state = findState(end)) state->links.insert(transition);
        }
    }
    transition->flagSet = flags ? flags : project->flagSet.get();
    return transition;
}

State* FSM::findState(int stateId) const {
    auto it = byId.find(stateId);
    return it != byId.end() ? it->second->asState() : nullptr;
}

Transition* FSM::transitionAt(int stateId, int pin) const {
    State* state = findState(stateId);
    if (!state) return nullptr;
    auto it = state->links.lower_bound(Link{stateId, pin, 0, kInputPin});
    if (it == state->links.end()) return nullptr;
    Transition* transition = *it;
    return transition->link.prevState == stateId && transition->link.fromPin == pin ? transition : nullptr;
}

void FSM::clear() {
    initialState = nullptr;
    incremental = 100;
    for (auto& [componentId, component] : byId) {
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
    for (const auto& [key, transition] : links) {
        transition->copyTo(machine->createTransition(transition->name, UUID{}, transition->id, key, flags));
    }
    machine->initialState = initialState ? machine->findState(initialState->id) : nullptr;
    return true;
}

} // namespace Tarn::VisualFSM
