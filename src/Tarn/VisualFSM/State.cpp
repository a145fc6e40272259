/*
 * Orders a state's transitions by link, copies a state's contents to another state and derives its
 * last animation and fade from its runnables.
 */
#include "Tarn/VisualFSM/State.h"

#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {

// The order is read through the pointers, so a link must not change while its transition is in a
// set ordered this way.
bool TransitionPinLess::operator()(const Transition* a, const Transition* b) const {
    return LinkPinLess()(a->link, b->link);
}
bool TransitionPinLess::operator()(const Transition* a, const Link& b) const {
    return LinkPinLess()(a->link, b);
}
bool TransitionPinLess::operator()(const Link& a, const Transition* b) const {
    return LinkPinLess()(a, b->link);
}

State::State(FSMProject* project_, Component* parent_) : Component(project_, parent_) {
    runnables.fsm = fsm;
}

bool State::copyTo(Component* target) const {
    State* state = target ? target->asState() : nullptr;
    if (!state) return false;
    state->x = x;
    state->y = y;
    // The copies refer to the flag names of the target's project, not the source's. The set of
    // links is not copied.
    state->runnables.copyItemsFrom(runnables,
                                   state->project ? state->project->flagSet.get() : nullptr);
    state->lastAnimation = lastAnimation;
    state->lastFadeDuration = lastFadeDuration;
    return true;
}

void State::updateLastValues() {
    lastAnimation.clear();
    lastFadeDuration = 0.0f;
    // Later runnables overwrite earlier ones. Since a zero Fade counts as 0.001, a final duration
    // of 0 means there is no Fade.
    for (const auto& runnable : runnables.items) {
        if (runnable.method == kMethodPlayAnimation && !runnable.boolAt(RunnableField::kLoop)) {
            lastAnimation = runnable.animation();
        } else if (runnable.method == kMethodFade) {
            lastFadeDuration = runnable.effectiveFadeDuration();
        }
    }
}

} // namespace Tarn::VisualFSM
