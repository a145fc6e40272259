#pragma once

#include <cstdint>
#include <vector>

#include <math/mathfwd.h>

#include "Tarn/Plan/PickChannel.h"
#include "Tarn/Plan/PlanView.h"

namespace Tarn {
class Screen;
struct PickContext;
} // namespace Tarn

namespace Tarn::Plan {

class ObjectSet;
class Plan;
class Renderer;
class StateHandler;

/// What the pointer did this frame, read from the plan node's interaction states.
struct DelegatorFrameFlags {
    bool dragBegan = false;
    bool dragMoved = false;
    bool dragHeld = false;
    bool dragEnded = false;
    bool dragAborted = false;
    bool dragActive = false;     ///< any of the five drag states
    bool dragInProgress = false; ///< began, moved or held
    bool hoverEntered = false;
    bool hoverMoved = false;
    bool hoverHeld = false;
    bool hoverLeft = false;
    bool hoverFifth = false;
    bool hoverAny = false;
    bool hoverPresent = false; ///< entered, moved or held
    bool tapped = false;
    bool pointerActivity = false; ///< drag active, any hover, or tapped
};

/**
 * The editing policy of the plan node. The base keeps what the pointer did in four pick
 * channels (auxiliary, drag, hover, tap) and the frame's flags; derived classes decide what it
 * means. Each frame the plan node calls `updateState`, `prepare` with the frame's views,
 * `drawView` per view and `finishFrame`. `DelegatorImpl` gives the default of every operation.
 */
class Delegator {
public:
    Plan* plan; ///< not owned
    PickChannel auxiliary{0x200000};
    PickChannel drag{0x40000};
    PickChannel hover{0x80000};
    PickChannel tap{0x100000};
    DelegatorFrameFlags frame;

    explicit Delegator(Plan& plan) : plan(&plan) {}
    virtual ~Delegator() = default;
    Delegator(const Delegator&) = delete;
    Delegator& operator=(const Delegator&) = delete;

    /// First in each frame: the frame flags from the node's states, then the channels kept or
    /// reset by them.
    virtual void updateState() = 0;
    /// After all views are drawn: ends the one-frame channels (and a finished drag).
    virtual void finishFrame() = 0;
    /// The node's project is about to be disposed: every reference to its objects goes (they
    /// are still alive during the call).
    virtual void reset() = 0;
    virtual void prepare(const std::vector<PlanView>& views) = 0;
    /// Whether the plan takes a pointer event on its own account.
    virtual bool claimPick(PickContext* event, const filament::math::mat4* targetBounds,
                           float* distance) = 0;
    virtual void drawView(const PlanView& view) = 0;
    /// CRC-32 continued from the seed over what the four channels picked.
    virtual uint32_t stateHash(uint32_t seed) const = 0;
    /// Fills the (empty) object set of a screen whose set was marked stale
    /// (Plan::markObjectSetsStale); the plan node asks when the set is next needed. Base:
    /// nothing.
    virtual void collectView(Screen* screen, ObjectSet& objects);

    /// The drag channel while it holds a hit, or while a drag lasts and the hover channel holds
    /// none; else the hover channel.
    PickChannel& activeChannel();
    StateHandler* stateHandler() const;
    Renderer* renderer() const;
};

} // namespace Tarn::Plan
