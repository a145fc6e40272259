#pragma once

#include "Tarn/Core/InputSnapshot.h"

#include <cstdint>

namespace Tarn {

/// One recognised gesture, published by a recognizer and offered to the gesture receivers of
/// its screen in the frame it was recognised. Positions are drawable pixels, origin bottom-left.
struct Gesture {
    enum Type : std::uint16_t {
        NONE = 0,
        DRAG = 1,
        TAP = 2,
        MULTIPLE_TAP = 3,
        LONG_PRESS = 4,
        TWO_FINGER = 5,     // pinch and twist
        TWO_FINGER_PAN = 6, // both fingers moving the same way
    };
    enum State : std::uint8_t { BEGAN = 1, MOVED = 2, STATIONARY = 3, ENDED = 4 };

    std::uint16_t type = NONE;
    std::uint16_t count = 0; // taps of a tap gesture
    /// Where the gesture's pointers were at the previous step (entry 0, and 1 for two fingers).
    InputSnapshot::Pointer previous[InputSnapshot::kSlots] = {};
    /// Where they are now.
    InputSnapshot::Pointer current[InputSnapshot::kSlots] = {};
    std::uint16_t buttons = 0; // the snapshot's button and modifier mask when the gesture began
    std::uint8_t state = 0;    // drags only
    std::uint8_t consumed = 0; // set by a receiver that takes the gesture
};

} // namespace Tarn
