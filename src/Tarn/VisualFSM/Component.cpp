/*
 * Ties components to their project and machine, refuses copies unless a kind overrides that, and
 * builds the icon-and-name title for a component's kind.
 */
#include "Tarn/VisualFSM/Component.h"

#include <cstdio>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"

namespace Tarn::VisualFSM {

Component::Component(FSMProject* project_, Component* parent_)
    : parent(parent_), project(project_), fsm(parent_ ? parent_->asFSM() : nullptr) {}

bool Component::copyTo(Component*) const { return false; }

const char* Component::kindTitle(const Component* component) {
    // The selection is a hash set, so with several components selected, which one supplies the
    // title is arbitrary.
    if (component && component->project && !component->project->selection.empty()) {
        component = *component->project->selection.begin();
    }
    static const char* const kIcons[] = {"", kIconStateMachine, kIconHierarchy, kIconTransition};
    static const char* const kNames[] = {"Unknown", "FSM", "State", "Transition"};
    int kind = component ? component->kind() : -1;
    // Kinds start at -1, so both tables are read at kind + 1: a state, kind 1, takes slot 2.
    // Anything out of range falls back to slot 0.
    int slot = kind >= 0 && kind <= 2 ? kind + 1 : 0;
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, kScratchBufferSize, "%s %s", kIcons[slot],
                  Studio::Localize(kNames[slot]));
    return buffer;
}

} // namespace Tarn::VisualFSM
