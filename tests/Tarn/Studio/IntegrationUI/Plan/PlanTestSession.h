#pragma once

#include <functional>
#include <string>

#include <math/vec3.h>

#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDisplaySettings.h"

namespace Tarn {
class Screen;
namespace Plan {
class Plan;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {
class PlanDelegator;
class PlanStateHandler;
}

namespace Tarn::Studio::IntegrationUI::Testing {

/**
 * The command fixture's project as the current editor state, with a Shape, a Symbol and a Route
 * layer on stage S1, shown by a plan node with the editor's policies in one top-down screen
 * (the ground point (x, 0, z) at window pixel (100 + 10 x, 50 - 10 z)). Pointer events are
 * scripted at ground points and each frame runs as the engine runs it.
 */
struct PlanTestSession : CommandFixture {
    PlanTestSession();
    ~PlanTestSession();

    /// Sends one pointer event (its pick test, then the event when the plan takes it).
    bool send(std::uint32_t code, const filament::math::double3& ground);
    /// One frame: the plan's drawing, then its per-frame reset, then the command flush.
    void frame();
    /// A click as a person makes it: the pointer moves there, presses and releases (a drag that
    /// begins and ends where it began) and then the tap of the same press arrives, a frame each.
    void click(const filament::math::double3& ground);
    /// A drag from one ground point to another over a few frames, released at the end; what
    /// `atRelease` does (keys let go, say) happens in the frame of the release, as when the keys
    /// and the button go up together.
    void dragFrom(const filament::math::double3& from, const filament::math::double3& to,
                  const std::function<void()>& atRelease = nullptr);
    /// Makes the layer current (its stage S1 stays current).
    void useLayer(Layer* layer);
    void setMode(int mode);
    /// Holds or releases the modifiers (the snapshot's mask bits).
    void hold(std::uint16_t modifiers);
    std::string dump() { return DumpDocument(*project, false); }

    Screen* screen = nullptr;
    Plan::Plan* plan = nullptr;
    PlanDelegator* delegator = nullptr;
    PlanStateHandler* keys = nullptr;
    InputSnapshot input;
    /// What the delegator's settings source gives (the preference's part, in the editor).
    PlanDisplaySettings settings;
    Layer* shapes = nullptr;
    Layer* symbols = nullptr;
    Layer* route = nullptr;
    bool dragTaken = false; ///< the plan took the latest drag's beginning
};

/// The name of the history's current entry.
std::string CurrentEntryName();

} // namespace Tarn::Studio::IntegrationUI::Testing
