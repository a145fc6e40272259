#pragma once

#include <set>
#include <string>

#include "Tarn/VisualFSM/Component.h"
#include "Tarn/VisualFSM/Link.h"
#include "Tarn/VisualFSM/Runnable.h"

namespace Tarn::VisualFSM {

/// Orders transitions by their links as (previous state, from pin, next state, to pin); a link can
/// stand for a transition in lookups.
struct TransitionPinLess {
    using is_transparent = void;
    bool operator()(const Transition* a, const Transition* b) const;
    bool operator()(const Transition* a, const Link& b) const;
    bool operator()(const Link& a, const Transition* b) const;
};

/// A state of a machine: a node with the actions run when it is entered.
class State : public Component {
public:
    State(FSMProject* project, Component* parent);

    bool isState() const override { return true; }
    const State* asState() const override { return this; }
    State* asState() override { return this; }
    bool copyTo(Component* target) const override;
    int kind() const override { return 1; }

    /// Recomputes lastAnimation and lastFadeDuration from the runnables.
    void updateLastValues();

    float x = 0.0f;
    float y = 0.0f;
    RunnableList runnables;
    /// The animation of the last non-looping Play Animation runnable.
    std::string lastAnimation;
    /// The duration of the last Fade runnable (0 counts as 0.001).
    float lastFadeDuration = 0.0f;
    /// Every transition that starts or ends here.
    std::set<Transition*, TransitionPinLess> links;
};

} // namespace Tarn::VisualFSM
