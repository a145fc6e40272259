/*
 * Copies a transition's trigger, link, time setting, runnables and flag checks to another,
 * switches its trigger, and tests it against the event list and the flag names.
 */
#include "Tarn/VisualFSM/Transition.h"

#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/FlagSet.h"

namespace Tarn::VisualFSM {

Transition::Transition(FSMProject* project_, Component* parent_) : Component(project_, parent_) {
    runnables.fsm = fsm;
}

bool Transition::copyTo(Component* target) const {
    Transition* transition = target ? target->asTransition() : nullptr;
    if (!transition) return false;
    transition->name = name;
    transition->isAuto = isAuto;
    transition->link = link;
    transition->autoSetting = autoSetting;
    transition->runnables.copyItemsFrom(
            runnables, transition->project ? transition->project->flagSet.get() : nullptr);
    transition->flagChecks = flagChecks;
    return true;
}

void Transition::setTrigger(std::string_view event) {
    name = event;
    isAuto = event == "Wait For Seconds";
    // No time setting is created here: an automatic transition keeps the one it had, which may be
    // none.
    if (isAuto) {
        flagChecks.assign(1, FlagCheck{});
    } else {
        autoSetting.reset();
    }
}

bool TransitionIsValid(const Transition& transition) {
    if (TriggerIndexOf(transition.name) < 0) return false;
    if (transition.flagSet && transition.name == "Check Flags") {
        // Each check must name a known flag, in any letter case, and the default name "-" gets no
        // exception. Without a flag set the checks are not examined.
        for (const FlagCheck& check : transition.flagChecks) {
            if (!transition.flagSet->contains(check.flag)) return false;
        }
    }
    return true;
}

} // namespace Tarn::VisualFSM
