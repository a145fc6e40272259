/*
 * Translates pointer event bits into state flags on the node and calls the matching handler.
 * onPickEvent() acts on the first group present, in the order hover, focus, drag, tap, long press,
 * and ignores the rest of the word. It sets the state before the handler runs, so the handler sees
 * the new one. prepare() and reset() then age those states around each frame's input.
 */
#include "Tarn/Scene/InteractableNode.h"

#include <bit>

namespace Tarn {

InteractableNode::InteractableNode(Context& context) : Node(context) {
    addFlags(FLAG_PICKABLE | FLAG_TAKES_DRAG | FLAG_TAKES_INPUT);
    // Ended, cancelled and lost interaction states last until the next frame's reset.
    resetEveryFrame();
}

bool InteractableNode::onPickEvent(std::uint32_t f, void* data) {
    if (f & 0x1Fu) {
        // The lowest event bit of the group decides the state.
        const int bit = std::countr_zero(f & 0x1Fu);
        clearFlags(STATE_HOVER_MASK);
        // Relies on the hover states lying in the same order as the event bits. For 0x6 the lowest
        // bit is 1, which gives STATE_HOVER_MOVED (bit 22) and onHoverMoved.
        addFlags(STATE_HOVER_BEGAN << bit);
        switch (bit) {
        case 0: onHoverBegan(data); break;
        case 1: onHoverMoved(data); break;
        case 2: onHoverStationary(data); break;
        case 3: onHoverEnded(data); break;
        default: onHoverCancelled(data); break;
        }
        return true;
    }
    if (f & 0x60u) {
        clearFlags(STATE_FOCUS_MASK);
        // Gained wins when both focus bits are set.
        if (f & EVENT_FOCUS_GAINED) {
            addFlags(STATE_FOCUS_GAINED);
            onFocusGained(data);
        } else {
            addFlags(STATE_FOCUS_LOST);
            onFocusLost(data);
        }
        return true;
    }
    if (f & EVENT_DRAG_BEGAN) {
        clearFlags(STATE_DRAG_MASK);
        addFlags(STATE_DRAG_BEGAN);
        onDragBegan(data);
        return true;
    }
    if (f & 0xF00u) {
        if (!hasFlags(STATE_DRAG_MASK)) return false; // no drag began on this node
        const int bit = std::countr_zero((f & 0xF00u) >> 8);
        clearFlags(STATE_DRAG_MASK);
        // For 0x400 the shifted value is 4 and bit is 2, so STATE_DRAG_MOVED moves from bit 30 to
        // bit 32, STATE_DRAG_ENDED.
        addFlags(STATE_DRAG_MOVED << bit);
        switch (bit) {
        case 0: onDragMoved(data); break;
        case 1: onDragStationary(data); break;
        case 2: onDragEnded(data); break;
        default: onDragCancelled(data); break;
        }
        return true;
    }
    if (f & EVENT_TAP) {
        addFlags(STATE_TAPPED);
        onTap(data);
        return true;
    }
    if (f & EVENT_LONG_PRESS) {
        addFlags(STATE_LONG_PRESSED);
        onLongPress(data);
        return true;
    }
    // A word with none of the known bits is accepted without any change.
    return true;
}

void InteractableNode::updateInteraction() {
    if (hasFlags(STATE_HOVER_STATIONARY)) {
        // A state that turns stationary in the branch below gets its first onHovering one call
        // later; onHoverStationary answers only to pick events.
        onHovering();
    } else if (hasFlags(STATE_HOVER_BEGAN | STATE_HOVER_MOVED)) {
        clearFlags(STATE_HOVER_MASK);
        addFlags(STATE_HOVER_STATIONARY);
    }
    if (hasFlags(STATE_DRAG_STATIONARY)) {
        onDragging();
    } else if (hasFlags(STATE_DRAG_BEGAN | STATE_DRAG_MOVED)) {
        clearFlags(STATE_DRAG_MASK);
        addFlags(STATE_DRAG_STATIONARY);
    }
}

void InteractableNode::prepare() { updateInteraction(); }

void InteractableNode::reset() {
    clearFlags(FLAG_PREPARED);
    // Other hover states survive the reset, so a resting pointer keeps its stationary state across
    // frames.
    if (hasFlags(STATE_HOVER_ENDED | STATE_HOVER_CANCELLED)) clearFlags(STATE_HOVER_MASK);
    if (hasFlags(STATE_FOCUS_LOST | STATE_FOCUS_RESERVED)) clearFlags(STATE_FOCUS_MASK);
    if (hasFlags(STATE_DRAG_ENDED | STATE_DRAG_CANCELLED)) clearFlags(STATE_DRAG_MASK);
    clearFlags(STATE_TAPPED | STATE_LONG_PRESSED);
}

} // namespace Tarn
