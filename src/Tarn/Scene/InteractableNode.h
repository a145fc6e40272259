#pragma once

#include "Tarn/Scene/Node.h"

#include <cstdint>

namespace Tarn {

class Context;

/**
 * A scene node with pointer interaction. Picking sends it pointer events (onPickEvent); the
 * node keeps a small state machine in its flag word (hover, focus, drag, tap and long-press
 * states) and calls one handler per state. Derived classes override the handlers they need.
 *
 * Began and moved states become stationary at the next prepare (updateInteraction); ended,
 * cancelled, lost, tapped and long-pressed states last until the next frame's reset.
 * Main thread only.
 */
class InteractableNode : public Node {
public:
    // Event flags as picking sends them.
    static constexpr std::uint32_t EVENT_HOVER_BEGAN = 0x1;
    static constexpr std::uint32_t EVENT_HOVER_MOVED = 0x2;
    static constexpr std::uint32_t EVENT_HOVER_STATIONARY = 0x4;
    static constexpr std::uint32_t EVENT_HOVER_ENDED = 0x8;
    static constexpr std::uint32_t EVENT_HOVER_CANCELLED = 0x10;
    static constexpr std::uint32_t EVENT_FOCUS_GAINED = 0x20;
    static constexpr std::uint32_t EVENT_FOCUS_LOST = 0x40;
    static constexpr std::uint32_t EVENT_DRAG_BEGAN = 0x80;
    static constexpr std::uint32_t EVENT_DRAG_MOVED = 0x100;
    static constexpr std::uint32_t EVENT_DRAG_STATIONARY = 0x200;
    static constexpr std::uint32_t EVENT_DRAG_ENDED = 0x400;
    static constexpr std::uint32_t EVENT_DRAG_CANCELLED = 0x800;
    static constexpr std::uint32_t EVENT_TAP = 0x1000;
    static constexpr std::uint32_t EVENT_LONG_PRESS = 0x2000;

    // Interaction states in the node's flag word (at most one per group).
    static constexpr std::uint64_t STATE_HOVER_BEGAN = 1ull << 21;
    static constexpr std::uint64_t STATE_HOVER_MOVED = 1ull << 22;
    static constexpr std::uint64_t STATE_HOVER_STATIONARY = 1ull << 23;
    static constexpr std::uint64_t STATE_HOVER_ENDED = 1ull << 24;
    static constexpr std::uint64_t STATE_HOVER_CANCELLED = 1ull << 25;
    static constexpr std::uint64_t STATE_HOVER_MASK = 0x3E00000ull;
    static constexpr std::uint64_t STATE_FOCUS_GAINED = 1ull << 26;
    static constexpr std::uint64_t STATE_FOCUS_LOST = 1ull << 27;
    static constexpr std::uint64_t STATE_FOCUS_RESERVED = 1ull << 28;
    static constexpr std::uint64_t STATE_FOCUS_MASK = 0x1C000000ull;
    static constexpr std::uint64_t STATE_DRAG_BEGAN = 1ull << 29;
    static constexpr std::uint64_t STATE_DRAG_MOVED = 1ull << 30;
    static constexpr std::uint64_t STATE_DRAG_STATIONARY = 1ull << 31;
    static constexpr std::uint64_t STATE_DRAG_ENDED = 1ull << 32;
    static constexpr std::uint64_t STATE_DRAG_CANCELLED = 1ull << 33;
    static constexpr std::uint64_t STATE_DRAG_MASK = 0x3E0000000ull;
    static constexpr std::uint64_t STATE_TAPPED = 1ull << 34;
    static constexpr std::uint64_t STATE_LONG_PRESSED = 1ull << 35;

    /// A node that is pickable, takes drags and takes input.
    explicit InteractableNode(Context& context);

    /// Takes a pointer event into the state machine and calls its handler. A drag continuation
    /// without a drag that began is refused (false, nothing changes).
    bool onPickEvent(std::uint32_t eventFlags, void* eventData) override;

    /// Once per frame after input: stationary states call onHovering / onDragging, began and
    /// moved states turn stationary. Overriding classes call it from their prepare.
    void updateInteraction();
    void prepare() override;
    /// Once per frame before input: clears the prepared flag and the states that end.
    void reset() override;

    virtual void onHoverBegan(void* data) {}
    virtual void onHoverMoved(void* data) {}
    virtual void onHovering() {}
    virtual void onHoverStationary(void* data) {}
    virtual void onHoverEnded(void* data) {}
    virtual void onHoverCancelled(void* data) {}
    virtual void onFocusGained(void* data) {}
    virtual void onFocusLost(void* data) {}
    virtual void onDragBegan(void* data) {}
    virtual void onDragMoved(void* data) {}
    virtual void onDragging() {}
    virtual void onDragStationary(void* data) {}
    virtual void onDragEnded(void* data) {}
    virtual void onDragCancelled(void* data) {}
    virtual void onTap(void* data) {}
    virtual void onLongPress(void* data) {}
};

} // namespace Tarn
