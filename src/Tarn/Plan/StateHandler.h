#pragma once

#include <cstdint>

#include <math/mathfwd.h>

namespace Tarn {
class Context;
struct PickContext;
} // namespace Tarn

namespace Tarn::Plan {

class Plan;

/**
 * The keyboard and request state of the plan node: whether picking is blocked, four held-key
 * queries the editor samples once per frame, and the one-frame confirm and cancel requests.
 * The plan node clears both request bits after every frame it draws.
 */
class StateHandler {
public:
    enum : uint32_t { RequestConfirm = 0x1, RequestCancel = 0x2 };

    Plan* plan;
    Context* context;
    uint32_t requests = 0;

    explicit StateHandler(Plan& plan);
    virtual ~StateHandler() = 0;

    /// Second in each frame of the plan node; nothing by default.
    virtual void update() {}
    /// Whether the pointer event may not reach the plan; false by default.
    virtual bool isPickBlocked(PickContext* event, const filament::math::mat4* targetBounds,
                               float* distance) {
        (void)event, (void)targetBounds, (void)distance;
        return false;
    }
    /// The four held-key queries (Shift, Ctrl, Alt, Space for the editor); false by default.
    virtual bool isShiftHeld() { return false; }
    virtual bool isCtrlHeld() { return false; }
    virtual bool isAltHeld() { return false; }
    virtual bool isSpaceHeld() { return false; }
};

} // namespace Tarn::Plan
