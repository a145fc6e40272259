#pragma once

#include "Tarn/Input/GestureRecognizer.h"

namespace Tarn {

/// Taps: a press released within maxPressTime that moved less than sqrt(maxSquaredMove)
/// pixels from the first press of its sequence. A further press within tapWait seconds of the
/// release continues the sequence; the sequence is published once, tapWait after its last
/// release, as a tap (count 1) or a multiple tap (count 2 or more). Never claims the pointers.
class TapRecognizer : public GestureRecognizer {
public:
    TapRecognizer(float maxSquaredMove = 4096.0f, float tapWait = 0.1f, float maxPressTime = 1.0f)
        : mMaxSquaredMove(maxSquaredMove), mTapWait(tapWait), mMaxPressTime(maxPressTime) {}

    std::uint16_t getType() const override { return Gesture::TAP; }
    bool feed(InputHandler& handler, const InputSnapshot& previous, const InputSnapshot& current,
              float dt) override;

private:
    float mMaxSquaredMove;
    float mTapWait;
    float mMaxPressTime;
};

} // namespace Tarn
