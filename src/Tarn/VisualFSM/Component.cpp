#include "Tarn/VisualFSM/Component.h"

#include "Tarn/VisualFSM/FSM.h"

namespace Tarn::VisualFSM {

Component::Component(FSMProject* project_, Component* parent_)
    : parent(parent_), project(project_), fsm(parent_ ? parent_->asFSM() : nullptr) {}

bool Component::copyTo(Component*) const {
    return false;
}

} // namespace Tarn::VisualFSM
