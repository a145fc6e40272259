#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include "Tarn/Scene/InteractableNode.h"
#include "Tarn/Plan/ObjectSet.h"
#include "Tarn/Plan/PlanView.h"

namespace Tarn {
class Screen;
}

namespace Tarn::Plan {

class Delegator;
class Object;
struct PickChannel;
class Renderer;
class StateHandler;

/**
 * The engine node that makes plan objects editable and visible in every registered screen.
 * Pointer events reach it as an interactable node; it copies their pick results into the
 * delegator's pick channels. Once per frame (`draw`, run from the node's prepare) it lets the
 * delegator update its state, builds one `PlanView` per active registered screen and has the
 * delegator draw each through the renderer.
 *
 * The node owns its three policies (installed after `create`) and a pool of 256-byte slots in
 * which the editor constructs working copies of plan objects. It holds no plan objects itself:
 * per screen it keeps the set of objects to draw, which the delegator fills every frame.
 * Main thread only.
 */
class Plan : public InteractableNode {
public:
    static constexpr size_t kSlotSize = 256;
    static constexpr size_t kSlotsPerBlock = 64;

    /// A new plan node of the context with no policies and one block of copy slots.
    static Plan* create(Context& context);
    ~Plan() override;

    // --- policies (installing one destroys the previous) -------------------------------------
    Delegator* delegator() const noexcept { return mDelegator.get(); }
    Renderer* renderer() const noexcept { return mRenderer.get(); }
    StateHandler* stateHandler() const noexcept { return mStateHandler.get(); }
    void setDelegator(std::unique_ptr<Delegator> delegator);
    void setRenderer(std::unique_ptr<Renderer> renderer);
    void setStateHandler(std::unique_ptr<StateHandler> handler);

    // --- per-screen object sets --------------------------------------------------------------
    /// Gives the screen an empty object set (inserted, or the existing one emptied).
    ObjectSet& registerScreen(Screen* screen);
    /// The set of a registered screen, or null. A set marked stale is filled again first, by
    /// the delegator's `collectView`.
    ObjectSet* findObjectSet(Screen* screen);
    /// Every screen's set is filled again (by the delegator) the next time it is asked for: a
    /// delegator that keeps its objects indexed fills sets only when picking needs them.
    void markObjectSetsStale();
    /// The views built by the last `draw`.
    const std::vector<PlanView>& views() const noexcept { return mViews; }

    // --- working copies ------------------------------------------------------------------------
    /// A zeroed free slot of `kSlotSize` bytes (a block of 64 more when none is left):
    /// construct a plan object in it and enter it with `registerCopy`.
    void* takeCopySlot();
    /// Records the working copy of an object, constructed in a slot of this node, and marks
    /// the slot in use. An earlier copy of the same object is discarded (one copy per object).
    void registerCopy(Object* object, Object* copy);
    /// The working copy of an object, or null.
    Object* findCopy(Object* object) const;
    /// Destroys the working copy of an object and returns its slot; false when there is none.
    bool discardCopy(Object* object);
    size_t copyCount() const noexcept { return mCopies.size(); }
    size_t slotsInUse() const noexcept { return mSlotsInUse.size(); }
    size_t slotCapacity() const noexcept { return mBlocks.size() * kSlotsPerBlock; }

    // --- node operations -------------------------------------------------------------------------
    /// The project is disposed: the delegator's reset, every working copy destroyed and its
    /// slot zeroed and freed, every per-screen set emptied (screens stay registered). (The
    /// node's own `reset` stays the engine's per-frame reset of the interaction states.)
    void resetPlan();
    /// Once per frame: see the class comment; ends with the interaction-state advance and the
    /// hover states cleared, so a hover lasts exactly one frame.
    void draw();
    void prepare() override { draw(); }
    /// The delegator's state hash (the seed without a delegator).
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    /// Bounds that never cull the node.
    ProjectedRect getWorldBounds(const mat4& viewProjection, const mat4* volume) const override;
    /// Takes a pointer event unless the state handler blocks it; when the delegator claims it
    /// (distance 0, marked as the last one considered); else when the event's channel holds a pick.
    bool hitTest(PickContext* context, const mat4* volume, float* distance) override;

    // --- event slots: pick results (a `PickResult`) into the channels --------------------------
    void onHoverBegan(void* data) override;
    void onHoverMoved(void* data) override;
    void onHoverStationary(void* data) override;
    void onHoverEnded(void* data) override;
    void onHoverCancelled(void* data) override;
    void onDragBegan(void* data) override;
    void onDragMoved(void* data) override;
    void onDragStationary(void* data) override;
    void onDragEnded(void* data) override;
    void onDragCancelled(void* data) override;
    void onTap(void* data) override;

protected:
    explicit Plan(Context& context);

private:
    void shift(PickChannel& channel, void* data);

    struct ScreenObjects {
        ObjectSet set;
        bool stale = false;
    };
    tsl::robin_map<Screen*, ScreenObjects> mObjectSets;
    std::unique_ptr<StateHandler> mStateHandler;
    std::unique_ptr<Renderer> mRenderer;
    std::unique_ptr<Delegator> mDelegator;
    tsl::robin_map<Object*, Object*> mCopies;
    std::vector<std::unique_ptr<unsigned char[]>> mBlocks;
    std::vector<void*> mFreeSlots;
    tsl::robin_set<void*> mSlotsInUse;
    std::vector<PlanView> mViews;
};

} // namespace Tarn::Plan
