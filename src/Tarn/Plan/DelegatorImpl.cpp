/*
 * Turns the plan node's interaction flags into the frame's booleans and keeps or clears the four
 * pick channels accordingly. finishFrame relies on the drag flags that updateState stored earlier
 * in the frame, so a running drag keeps its pick from one frame to the next. stateHash condenses
 * the four picks into one number.
 */
#include "Tarn/Plan/DelegatorImpl.h"

#include <cstring>
#include <initializer_list>

#include "Tarn/Core/Crc32.h"
#include "Tarn/Plan/Plan.h"

namespace Tarn::Plan {

void DelegatorImpl::updateState() {
    using Node = InteractableNode;
    const uint64_t s = plan->getFlags();
    DelegatorFrameFlags& f = frame;
    f.dragBegan = s & Node::STATE_DRAG_BEGAN;
    f.dragMoved = s & Node::STATE_DRAG_MOVED;
    f.dragHeld = s & Node::STATE_DRAG_STATIONARY;
    f.dragEnded = s & Node::STATE_DRAG_ENDED;
    f.dragAborted = s & Node::STATE_DRAG_CANCELLED;
    f.dragActive = s & Node::STATE_DRAG_MASK;
    f.dragInProgress = f.dragBegan || f.dragMoved || f.dragHeld;
    f.hoverEntered = s & Node::STATE_HOVER_BEGAN;
    f.hoverMoved = s & Node::STATE_HOVER_MOVED;
    f.hoverHeld = s & Node::STATE_HOVER_STATIONARY;
    f.hoverLeft = s & Node::STATE_HOVER_ENDED;
    f.hoverFifth = s & Node::STATE_HOVER_CANCELLED;
    f.hoverAny = s & Node::STATE_HOVER_MASK;
    f.hoverPresent = f.hoverEntered || f.hoverMoved || f.hoverHeld;
    f.tapped = s & Node::STATE_TAPPED;
    f.pointerActivity = f.dragActive || f.hoverAny || f.tapped;

    const auto keep = [](PickChannel& channel, bool alive) {
        if (alive) {
            channel.reapply();
        } else {
            channel.reset();
        }
    };
    keep(drag, f.dragActive);
    keep(hover, f.hoverAny);
    keep(tap, f.tapped);
    // Any drag, hover or tap keeps this channel, so it can outlive each of the others.
    keep(auxiliary, f.pointerActivity);
}

void DelegatorImpl::reset() {
    for (PickChannel* channel : {&auxiliary, &drag, &hover, &tap}) channel->reset();
    frame = DelegatorFrameFlags{};
}

void DelegatorImpl::finishFrame() {
    tap.reset();
    hover.reset();
    // After a mere hover or tap the auxiliary pick stays; updateState clears it once pointer
    // activity stops.
    if (frame.dragEnded || frame.dragAborted) {
        drag.reset();
        auxiliary.reset();
    }
}

uint32_t DelegatorImpl::stateHash(uint32_t seed) const {
    const PickRecord* picks[4] = {&drag.pick, &auxiliary.pick, &hover.pick, &tap.pick};
    // Four 8-byte pointers and four index triples of 12 bytes make 80 bytes. The order of the
    // picks is part of the hash.
    unsigned char bytes[4 * 8 + 4 * 12];
    unsigned char* out = bytes;
    for (const PickRecord* pick : picks) {
        const Object* object = pick->object;
        // The address is hashed, not the object's content, so editing an object in place leaves
        // the hash unchanged.
        std::memcpy(out, &object, 8);
        out += 8;
    }
    for (const PickRecord* pick : picks) {
        const int32_t indices[3] = {pick->vertexIndex, pick->edgeIndex, pick->bodyIndex};
        std::memcpy(out, indices, 12);
        out += 12;
    }
    return computeCrc32(seed, bytes, sizeof(bytes));
}

} // namespace Tarn::Plan
