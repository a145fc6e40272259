/*
 * Carries out two edits that touch many components at once, each batched in the shared history so
 * that it is undone as a whole. Deletion widens the selection to a set of targets, chooses new
 * initial states, then pushes the removals, with both later steps reading that same set. Import
 * goes the other way: it creates and fills the machines directly and then records them as already
 * applied.
 */
#include "Tarn/VisualFSM/EditOperations.h"

#include <algorithm>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/VisualFSM/CommandFSMAddOrRemove.h"
#include "Tarn/VisualFSM/CommandStateAddOrRemove.h"
#include "Tarn/VisualFSM/CommandStateSetInitialState.h"
#include "Tarn/VisualFSM/CommandTransitionAddOrRemove.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {

using Studio::CommandAction::Applied;
using Studio::CommandAction::Redo;

namespace {

/// The state that becomes initial when the initial state at `index` goes: the nearest survivor
/// before it, else after it, else none.
State* ReplacementInitialState(const FSM* fsm, std::size_t index,
                               const tsl::robin_set<Component*>& leaving) {
    // The test comes before the decrement, so the unsigned index stops cleanly at 0. With states
    // A, B, C, index 2 and B and C leaving, i visits 1 (B, skipped) and then 0, which returns A.
    for (std::size_t i = index; i-- > 0;) {
        if (!leaving.count(fsm->states[i])) return fsm->states[i];
    }
    for (std::size_t i = index + 1; i < fsm->states.size(); ++i) {
        if (!leaving.count(fsm->states[i])) return fsm->states[i];
    }
    return nullptr;
}

} // namespace

void DeleteSelection(FSM* current, tsl::robin_set<Component*>& selection) {
    if (selection.empty()) return;
    // A transition between two selected states is reached from both of them, but the set keeps it
    // once, so it gets a single remove command.
    tsl::robin_set<Component*> targets;
    for (Component* component : selection) {
        targets.insert(component);
        if (State* state = component->asState()) {
            for (Transition* transition : state->links) targets.insert(transition);
        }
    }

    Studio::CommandManager& history = FSMHistory();
    history.BeginBatch();
    // Initial states are replaced before anything is queued, from the lists as they are now.
    for (Component* component : targets) {
        State* state = component->asState();
        FSM* fsm = state && state->parent ? state->parent->asFSM() : nullptr;
        if (!fsm || fsm->initialState != state) continue;
        auto it = std::find(fsm->states.begin(), fsm->states.end(), state);
        if (it == fsm->states.end()) continue;
        // Passing the whole target set keeps the successor from being a state that is itself about
        // to go. If every state is leaving, the machine ends up with a null initial state.
        State* replacement = ReplacementInitialState(
                fsm, static_cast<std::size_t>(it - fsm->states.begin()), targets);
        history.Push<CommandStateSetInitialState>(Redo, fsm, fsm->initialState, replacement);
    }
    // A machine in the selection matches neither branch and stays. A state missing from its
    // machine's list is skipped.
    for (Component* component : targets) {
        if (State* state = component->asState()) {
            FSM* fsm = state->parent ? state->parent->asFSM() : nullptr;
            if (!fsm ||
                std::find(fsm->states.begin(), fsm->states.end(), state) == fsm->states.end())
                continue;
            history.Push<CommandStateAddOrRemove<true>>(Redo, fsm, state);
        } else if (Transition* transition = component->asTransition()) {
            history.Push<CommandTransitionAddOrRemove<true>>(Redo, current, transition);
        }
    }
    history.EndBatch();
    selection.clear();
}

void ImportSelectedFSMs(int result, const std::vector<ImportEntry>& entries, FSMProject* target,
                        FSMProject* source) {
    if (result == 2 && target) {
        if (target->flagSet && source && source->flagSet)
            source->flagSet->mergeInto(*target->flagSet);
        Studio::CommandManager& history = FSMHistory();
        history.BeginBatch();
        for (const ImportEntry& entry : entries) {
            if (!entry.import || !entry.source) continue;
            FSM* machine = target->createFSM(entry.source->name, UUID{}, -1);
            // The copy must use the target's flag set, because the source project is deleted
            // below.
            machine->flagSet = target->flagSet.get();
            entry.source->copyTo(machine);
            // Applied rather than Redo, because the machine has already been created in the
            // target.
            history.Push<CommandFSMAddOrRemove<false>>(Applied, target, machine);
        }
        history.EndBatch();
    }
    // This comes last because the entries point at machines the source project owns. It runs for
    // every result, so the caller must not use the source or those entry pointers afterwards.
    delete source;
}

} // namespace Tarn::VisualFSM
