#pragma once

#include <cstdint>

namespace Tarn {

/**
 * The state of a transform gizmo (Tarn::Gizmo derives from it) that the editor's tools read and
 * set: the operation (0-3) and the state word. Bit 0 of the word says the operation changed,
 * bit 1 that the space changed; bits 8-10 hold the space (0x100, 0x200 or 0x400, at most one
 * set); bits 28 and up are set while the gizmo is being dragged. The gizmo consumes the changed
 * bits.
 */
struct GizmoState {
    static constexpr std::uint32_t kOperationChanged = 0x1;
    static constexpr std::uint32_t kSpaceChanged = 0x2;
    static constexpr std::uint32_t kSpaceMask = 0x700;
    static constexpr std::uint32_t kDragMask = 0xF0000000u;

    std::int32_t operation = 1;
    std::uint32_t state = 0x100;

    bool isDragging() const { return (state & kDragMask) != 0; }
    /// The space bit of a space 0-2.
    static constexpr std::uint32_t SpaceBit(int space) { return 0x100u << space; }
};

} // namespace Tarn
