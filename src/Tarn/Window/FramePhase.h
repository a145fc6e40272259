#pragma once

#include <cstdint>

namespace Tarn {

/// The phases of one engine frame, in the order they run (NONE outside a frame).
enum class FramePhase : std::uint8_t {
    NONE = 0,
    BEGIN = 1,
    PRE_INPUT = 2,
    PRE_LAYOUT = 3,
    WAIT_CHECK = 4,
    LAYOUT = 5,
    RESOURCE = 6,
    SCENE_GRAPH = 7,
    INPUT = 8,
    TWEEN = 9,
    EVENT = 10,
    POST_INPUT = 11,
    PREPARE = 12,
    PRE_RENDER = 13,
    RENDER = 14,
    POST_RENDER = 15,
    END = 16,
};

/// The name of a phase ("BEGIN", ...); null for a value above 16.
const char* FramePhaseName(FramePhase phase) noexcept;

} // namespace Tarn
