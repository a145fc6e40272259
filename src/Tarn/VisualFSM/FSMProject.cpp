/*
 * Creates, finds and deletes the components of a state-machine project. A new machine gets a free
 * uuid, is adopted into the owning set and is then entered in two indexes, one by uuid for
 * searching and one by name for menus. Lookups by name walk the uuid index in its insertion order.
 * The preset and the undoable creation both build on the same plain creation step, and a negative
 * id sets the preset apart from authored machines.
 */
#include "Tarn/VisualFSM/FSMProject.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/VisualFSM/CommandFSMAddOrRemove.h"
#include "Tarn/VisualFSM/CommandFSMSetCurrent.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {

FSMProject::FSMProject() {
    // With 16 buckets and a load factor of 0.5, a table takes 8 entries before it has to grow.
    for (auto* table : {&selection, &components}) {
        table->max_load_factor(0.5f);
        table->rehash(16);
    }
    componentsByUuid.max_load_factor(0.5f);
    componentsByUuid.rehash(16);
}

// The flag set goes after the components because machines hold a raw pointer to it. The selection,
// the current machine and the indexes free nothing themselves.
FSMProject::~FSMProject() {
    for (Component* component : components) delete component;
    components.clear();
    flagSet.reset();
}

// Call it before adopt: once a component is registered, its own uuid counts as taken and would be
// exchanged for a random one.
UUID FSMProject::uniqueUuid(const UUID& wanted) const {
    UUID uuid = wanted;
    while (uuid.isNil() || componentsByUuid.count(uuid))
        uuid = UUIDGenerator::Instance().Generate();
    return uuid;
}

// The component's uuid must be final by now, since it becomes the index key. A uuid that is
// already a key would have its entry redirected to this component.
void FSMProject::adopt(Component* component) {
    components.insert(component);
    componentsByUuid[component->uuid] = component;
}

bool FSMProject::release(Component* component) {
    if (!components.erase(component)) return false;
    auto it = componentsByUuid.find(component->uuid);
    // The entry is dropped only if it points to this component, so another one registered under
    // the same uuid can still be found.
    if (it != componentsByUuid.end() && it->second == component) componentsByUuid.erase(it);
    return true;
}

FSM* FSMProject::createFSM(std::string_view fsmName, const UUID& fsmUuid, int fsmId) {
    auto* machine = new FSM(this);
    machine->uuid = uniqueUuid(fsmUuid);
    // With the counter at 0, an id of -1 gives the machine id 1 and leaves the counter at 1. An
    // explicit id is stored as given and does not move the counter.
    machine->id = fsmId == -1 ? ++idCounter : fsmId;
    machine->name = fsmName;
    adopt(machine);
    fsmsByUuid.emplace(machine->uuid, machine);
    fsmsByName.emplace(machine->name, machine->uuid);
    // This copies the pointer the project holds at this moment, null included; a flag set
    // installed later does not reach the machine through this line.
    machine->flagSet = flagSet.get();
    return machine;
}

FSM* FSMProject::findFSMByName(std::string_view fsmName) const {
    // The search does not use fsmsByName, because its ordering ignores case and would treat "Door"
    // and "door" as the same key.
    for (const auto& [key, machine] : fsmsByUuid) {
        if (machine && machine->name == fsmName) return machine;
    }
    return nullptr;
}

FSM* FSMProject::findFSM(const UUID& fsmUuid) const {
    auto it = fsmsByUuid.find(fsmUuid);
    return it != fsmsByUuid.end() ? it->second : nullptr;
}

FSM* FSMProject::firstFSM() const {
    for (const auto& [key, machine] : fsmsByUuid) {
        if (machine) return machine;
    }
    return nullptr;
}

FSM* FSMProject::selectCurrent(std::string_view fsmName) {
    if (current && !current->removed()) return current;
    // A removed machine is forgotten before the search, so a search without a match leaves the
    // project with no current machine.
    current = nullptr;
    if (!fsmName.empty()) {
        current = findFSMByName(fsmName);
    } else {
        for (const auto& [key, machine] : fsmsByUuid) {
            if (machine && machine->id >= 0) {
                current = machine;
                break;
            }
        }
    }
    return current;
}

FSM* FSMProject::presetFadeInOut() {
    if (FSM* existing = findFSMByName(kPresetFadeInOutName))
        return existing->id < 0 ? existing : nullptr;

    // createFSM turns this -1 into the next counter id, so the negative id that marks the preset
    // is put back below.
    FSM* preset = createFSM(kPresetFadeInOutName, UUID{}, -1);
    preset->flagSet = flagSet.get();
    // States and transitions draw their ids from this one counter, so the first state is created
    // with id 101.
    preset->incremental = 100;
    preset->id = -1;

    auto addState = [&](const char* stateName) {
        return preset->createState(stateName, UUID{}, ++preset->incremental, flagSet.get());
    };
    auto addRunnable = [](State* state, int method) -> Runnable& {
        Runnable& runnable = state->runnables.append();
        runnable.setMethod(method);
        return runnable;
    };
    using namespace RunnableField;
    State* start = addState("Start");
    preset->initialState = start;
    State* idle = addState("Idle");
    addRunnable(idle, kMethodSetOpacity).setFloatAt(kOpacity, 0.0f);
    addRunnable(idle, kMethodSetActive).setBoolAt(kActive, false);
    State* appearance = addState("Appearance");
    addRunnable(appearance, kMethodSetActive).setBoolAt(kActive, true);
    Runnable& fadeIn = addRunnable(appearance, kMethodFade);
    fadeIn.setBoolAt(kFadeIn, true);
    fadeIn.setFloatAt(kFadeDuration, 2.0f);
    State* looping = addState("Looping");
    addRunnable(looping, kMethodSetActive).setBoolAt(kActive, true);
    addRunnable(looping, kMethodSetOpacity).setFloatAt(kOpacity, 1.0f);
    State* disappearance = addState("Disappearance");
    Runnable& fadeOut = addRunnable(disappearance, kMethodFade);
    fadeOut.setBoolAt(kFadeIn, false);
    fadeOut.setFloatAt(kFadeDuration, 2.0f);

    auto addTransition = [&](State* from, int pin, State* to, const char* trigger, bool automatic) {
        Transition* transition =
                preset->createTransition("", UUID{}, ++preset->incremental,
                                         Link{from->id, pin, to->id, kInputPin}, flagSet.get());
        transition->name = trigger;
        if (automatic) {
            transition->isAuto = true;
            // The 2.0 counts when the state being left has neither a one-shot animation nor a
            // fade. Both states left automatically here fade for 2.0 as well.
            transition->autoSetting = AutoSetting{true, 2.0f};
        }
    };
    addTransition(start, 0, idle, "Beginning", false);
    addTransition(idle, 0, appearance, "Entered Rendering Range", false);
    addTransition(appearance, 0, looping, "Wait For Seconds", true);
    // Named by the trigger's display text, as the reader names every transition: a raw trigger
    // identifier here came back from a saved project as its display text, so an opened project
    // counted as changed at once.
    addTransition(appearance, 1, disappearance, "Exited Rendering Range", false);
    addTransition(looping, 0, disappearance, "Exited Rendering Range", false);
    addTransition(disappearance, 0, idle, "Wait For Seconds", true);
    return preset;
}

FSM* FSMProject::requestCreateFSM(std::string_view fsmName, const FSM* source, bool makeCurrent) {
    Studio::CommandManager& history = FSMHistory();
    // The batch joins the two pushes into one history entry. Begin and end test the same flag, so
    // they stay paired.
    if (makeCurrent) history.BeginBatch();
    FSM* machine = createFSM(fsmName, UUID{}, -1);
    machine->flagSet = flagSet.get();
    if (source) source->copyTo(machine);
    if (makeCurrent)
        history.Push<CommandFSMSetCurrent>(Studio::CommandAction::Redo, this, current, machine);
    // Pushed as Applied because createFSM has already listed the machine.
    history.Push<CommandFSMAddOrRemove<false>>(Studio::CommandAction::Applied, this, machine);
    if (makeCurrent) history.EndBatch();
    return machine;
}

// Both tests are needed: an authored machine may carry the preset's name, but its id is 0 or more.
bool FSMProject::isPreset(const FSM* machine) const {
    return machine && machine->id < 0 && machine->name == kPresetFadeInOutName;
}

} // namespace Tarn::VisualFSM
