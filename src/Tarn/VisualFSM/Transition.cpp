#include "Tarn/VisualFSM/Transition.h"

#include "Tarn/VisualFSM/FSMProject.h"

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
    transition->runnables.copyItemsFrom(runnables, transition->project ? transition->project->flagSet.get() : nullptr);
    transition->flagChecks = flagChecks;
    return true;
}

void Transition::setTrigger(std::string_view event) {
    name = event;
    isAuto = event == "Wait For Seconds";
    if (isAuto) {
        flagChecks.assign(1, FlagCheck{});
    } else {
        autoSetting.reset();
    }
}

} // namespace Tarn::VisualFSM
