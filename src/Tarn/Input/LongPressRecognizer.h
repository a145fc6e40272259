#pragma once

#include "Tarn/Input/GestureRecognizer.h"

namespace Tarn {

/// Long presses: a pointer held for more than holdTime seconds without moving
/// sqrt(maxSquaredMove) pixels or more; published once per press. Never claims the pointers.
class LongPressRecognizer : public GestureRecognizer {
public:
    LongPressRecognizer(float maxSquaredMove = 64.0f, float holdTime = 1.0f)
        : mMaxSquaredMove(maxSquaredMove), mHoldTime(holdTime) {}

    std::uint16_t getType() const override { return Gesture::LONG_PRESS; }
    bool feed(InputHandler& handler, const InputSnapshot& previous, const InputSnapshot& current,
              float dt) override;

private:
    float mMaxSquaredMove;
    float mHoldTime;
};

} // namespace Tarn
