/*
 * Runs the frame of the plan, keeps one object set per screen, owns the storage of object copies
 * and passes pointer events to the delegator's hover, drag and tap channels. Object sets are
 * marked stale and collected again when next looked up. Copies live in fixed-size slots:
 * takeCopySlot hands one out, registerCopy ties the copy built there to its original, and
 * discardCopy or resetPlan destroys it and frees the slot. The delegator, renderer and state
 * handler are optional, so their uses are guarded by null tests.
 */
#include "Tarn/Plan/Plan.h"

#include <cfloat>
#include <cstring>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Plan/Delegator.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Plan/Renderer.h"
#include "Tarn/Plan/StateHandler.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

namespace Tarn::Plan {

Plan* Plan::create(Context& context) { return new Plan(context); }

Plan::Plan(Context& context) : InteractableNode(context), mObjectSets(16), mCopies(16) {
    mObjectSets.max_load_factor(0.5f);
    mCopies.max_load_factor(0.5f);
    mSlotsInUse.rehash(8);
    // The first block of slots.
    mFreeSlots.push_back(takeCopySlot());
}

Plan::~Plan() {
    // The copies were built in raw slots, so their destructors have to be called by hand;
    // releasing the blocks frees only bytes. This must happen while the blocks still exist.
    for (void* slot : mSlotsInUse) {
        static_cast<Object*>(slot)->~Object();
    }
    mSlotsInUse.clear();
    mCopies.clear();
    mDelegator.reset();
    mRenderer.reset();
    mStateHandler.reset();
}

void Plan::setDelegator(std::unique_ptr<Delegator> delegator) { mDelegator = std::move(delegator); }

void Plan::setRenderer(std::unique_ptr<Renderer> renderer) { mRenderer = std::move(renderer); }

void Plan::setStateHandler(std::unique_ptr<StateHandler> handler) {
    mStateHandler = std::move(handler);
}

ObjectSet& Plan::registerScreen(Screen* screen) {
    ScreenObjects& objects = mObjectSets[screen];
    objects.set.clear();
    // The caller receives an empty set that counts as current, so findObjectSet does not collect
    // into it until markObjectSetsStale is called.
    objects.stale = false;
    return objects.set;
}

ObjectSet* Plan::findObjectSet(Screen* screen) {
    auto it = mObjectSets.find(screen);
    if (it == mObjectSets.end()) return nullptr;
    ScreenObjects& objects = it.value();
    if (objects.stale) {
        // Cleared before collecting, so a lookup of the same screen from within collectView
        // returns the set instead of collecting again.
        objects.stale = false;
        objects.set.clear();
        if (mDelegator) mDelegator->collectView(screen, objects.set);
    }
    return &objects.set;
}

void Plan::markObjectSetsStale() {
    for (auto it = mObjectSets.begin(); it != mObjectSets.end(); ++it) it.value().stale = true;
}

// The slot counts as in use only once registerCopy is given the object built in it. Blocks are
// kept until the plan is destroyed, so slot addresses stay valid as more are added.
void* Plan::takeCopySlot() {
    if (mFreeSlots.empty()) {
        auto block = std::make_unique<unsigned char[]>(kSlotSize * kSlotsPerBlock);
        std::memset(block.get(), 0, kSlotSize * kSlotsPerBlock);
        // Handed out from the front of the block first.
        for (size_t i = kSlotsPerBlock; i-- > 0;) {
            mFreeSlots.push_back(block.get() + i * kSlotSize);
        }
        mBlocks.push_back(std::move(block));
    }
    void* slot = mFreeSlots.back();
    mFreeSlots.pop_back();
    return slot;
}

void Plan::registerCopy(Object* object, Object* copy) {
    // A different copy of the same object is destroyed first; registering the same copy again
    // leaves it alone. The copy must sit at the start of a slot from takeCopySlot, because
    // discarding wipes kSlotSize bytes from its address and reuses them.
    if (Object* previous = findCopy(object); previous && previous != copy) discardCopy(object);
    mCopies[object] = copy;
    mSlotsInUse.insert(copy);
}

Object* Plan::findCopy(Object* object) const {
    auto it = mCopies.find(object);
    return it == mCopies.end() ? nullptr : it->second;
}

bool Plan::discardCopy(Object* object) {
    auto it = mCopies.find(object);
    if (it == mCopies.end()) return false;
    Object* copy = it->second;
    mCopies.erase(it);
    // The erase result guards the destructor: if two objects were mapped to one copy, only the
    // first discard destroys it and frees the slot.
    if (mSlotsInUse.erase(copy) != 0) {
        copy->~Object();
        // Returns the slot to the zeroed state that a fresh block has.
        std::memset(static_cast<void*>(copy), 0, kSlotSize);
        mFreeSlots.push_back(copy);
    }
    return true;
}

void Plan::resetPlan() {
    // Runs first, while the copies the delegator may refer to still exist.
    if (mDelegator) mDelegator->reset();
    mCopies.clear();
    for (void* slot : mSlotsInUse) {
        static_cast<Object*>(slot)->~Object();
        std::memset(slot, 0, kSlotSize);
        mFreeSlots.push_back(slot);
    }
    mSlotsInUse.clear();
    for (auto it = mObjectSets.begin(); it != mObjectSets.end(); ++it) {
        it.value().set.clear();
        // The emptied sets count as current, so they stay empty until they are filled or marked
        // stale.
        it.value().stale = false;
    }
}

void Plan::draw() {
    // State is updated before the views are gathered, so what follows draws the new state.
    if (mDelegator) mDelegator->updateState();
    if (mStateHandler) mStateHandler->update();

    mViews.clear();
    for (auto it = mObjectSets.begin(); it != mObjectSets.end(); ++it) {
        Screen* screen = it->first;
        if (!screen || !screen->isActive() || !screen->getCamera()) continue;
        DrawList* list = screen->getScene() ? screen->getScene()->getCanvas() : nullptr;
        if (!list || !list->isActive()) continue;
        const Camera& camera = *screen->getCamera();
        PlanView view;
        view.drawList = list;
        view.screen = screen;
        // The view matrix applies first, then the projection; the frustum planes below are taken
        // from this product.
        view.viewProjection = camera.getProjectionMatrix() * camera.computeViewMatrix();
        Frustum frustum;
        frustum.setFromMatrix(view.viewProjection);
        for (int i = 0; i < 6; ++i) view.planes[i] = frustum.planes[i];
        view.scale = screen->getScreenScale();
        mViews.push_back(view);
    }

    // Sees all the views of the frame before the first one is drawn.
    if (mDelegator) mDelegator->prepare(mViews);
    for (const PlanView& view : mViews) {
        // The number pushed is handed to popStyle, so the style stack ends as it began; without a
        // renderer it is 0.
        const int pushed = mRenderer ? view.drawList->pushStyle(mRenderer->baseStyle) : 0;
        view.drawList->beginView(view.screen);
        if (mRenderer) mRenderer->beginView(view);
        if (mDelegator) mDelegator->drawView(view);
        view.drawList->endView();
        view.drawList->popStyle(pushed);
    }
    if (mDelegator) mDelegator->finishFrame();
    if (mRenderer) mRenderer->endFrame();
    if (mStateHandler) {
        // Confirm and cancel requests last until the end of one frame; other request bits stay.
        mStateHandler->requests &= ~(StateHandler::RequestConfirm | StateHandler::RequestCancel);
    }
    updateInteraction();
    clearFlags(STATE_HOVER_MASK);
}

std::uint32_t Plan::getContentHash(std::uint32_t seed) const {
    return mDelegator ? mDelegator->stateHash(seed) : seed;
}

ProjectedRect Plan::getWorldBounds(const mat4&, const mat4*) const {
    ProjectedRect rect;
    // Starting at minus half the maximum puts the far edge at plus half, so x + width stays finite
    // while the rectangle covers practically everything.
    rect.x = -DBL_MAX / 2;
    rect.y = -DBL_MAX / 2;
    rect.width = DBL_MAX;
    rect.height = DBL_MAX;
    rect.depth = -1.0;
    return rect;
}

bool Plan::hitTest(PickContext* context, const mat4* volume, float* distance) {
    // A block by the state handler comes before the delegator's claim, and a claim ends the
    // picking at distance 0.
    if (mStateHandler && mStateHandler->isPickBlocked(context, volume, distance)) return false;
    if (mDelegator && mDelegator->claimPick(context, volume, distance)) {
        if (distance) *distance = 0.0f;
        if (context) context->stop = true;
        return true;
    }
    if (!mDelegator || !context) return false;
    const uint32_t event = context->eventCode;
    // Answers from the indices already stored in the matching channel and runs no new test. Hover
    // bits are checked first, then drag, then tap; distance is not written on these paths.
    if (event & 0x1Fu) return mDelegator->hover.pick.hasHit();
    if (event & 0xF80u) return mDelegator->drag.pick.hasHit();
    if (event & EVENT_TAP) return mDelegator->tap.pick.hasHit();
    return false;
}

namespace {
const PickResult* Result(void* data) { return static_cast<const PickResult*>(data); }
} // namespace

void Plan::shift(PickChannel& channel, void* data) {
    // An event without data leaves the channel as it was.
    if (data) channel.shift(*Result(data));
}

void Plan::onHoverBegan(void* data) {
    if (mDelegator && data) mDelegator->hover.begin(*Result(data));
}
void Plan::onHoverMoved(void* data) {
    if (mDelegator) shift(mDelegator->hover, data);
}
void Plan::onHoverStationary(void* data) {
    if (mDelegator) shift(mDelegator->hover, data);
}
// Ending or cancelling shifts the events just as a move does; the channel is not reset here.
void Plan::onHoverEnded(void* data) {
    if (mDelegator) shift(mDelegator->hover, data);
}
void Plan::onHoverCancelled(void* data) {
    if (mDelegator) shift(mDelegator->hover, data);
}
void Plan::onDragBegan(void* data) {
    if (mDelegator && data) mDelegator->drag.begin(*Result(data));
}
void Plan::onDragMoved(void* data) {
    if (mDelegator) shift(mDelegator->drag, data);
}
void Plan::onDragStationary(void* data) {
    if (mDelegator) shift(mDelegator->drag, data);
}
void Plan::onDragEnded(void* data) {
    if (mDelegator) shift(mDelegator->drag, data);
}
void Plan::onDragCancelled(void* data) {
    if (mDelegator) shift(mDelegator->drag, data);
}
void Plan::onTap(void* data) {
    // A tap has no course of its own, so atBegin and previous keep their old values.
    if (mDelegator && data) mDelegator->tap.tap(*Result(data));
}

} // namespace Tarn::Plan
