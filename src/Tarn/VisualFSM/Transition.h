#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Tarn/VisualFSM/Component.h"
#include "Tarn/VisualFSM/FlagCheck.h"
#include "Tarn/VisualFSM/Link.h"
#include "Tarn/VisualFSM/Runnable.h"

namespace Tarn::VisualFSM {

class FlagSet;

/// The waiting time of a "Wait For Seconds" transition: the previous state's animation or fade
/// length when smart, else its own duration in seconds.
struct AutoSetting {
    bool useSmartDuration = true;
    float duration = 0.0f;

    friend bool operator==(const AutoSetting&, const AutoSetting&) = default;
};

/// A transition between two states, fired by its trigger event (its name).
class Transition : public Component {
public:
    Transition(FSMProject* project, Component* parent);

    bool isTransition() const override { return true; }
    const Transition* asTransition() const override { return this; }
    Transition* asTransition() override { return this; }
    bool copyTo(Component* target) const override;
    int kind() const override { return 2; }
    /// Chooses the trigger event (a display text): "Wait For Seconds" makes the transition automatic
    /// and resets the flag checks to the default one; any other event drops the time setting.
    void setTrigger(std::string_view event);

    Link link;
    RunnableList runnables;
    /// True while the trigger is "Wait For Seconds".
    bool isAuto = false;
    std::optional<AutoSetting> autoSetting;
    FlagSet* flagSet = nullptr; // not owned
    std::vector<FlagCheck> flagChecks{FlagCheck{}};
};

/// False when the trigger is not an event, or a "Check Flags" check names a flag the project lacks.
bool TransitionIsValid(const Transition& transition);

} // namespace Tarn::VisualFSM
