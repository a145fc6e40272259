#pragma once

#include "Tarn/Input/GestureRecognizer.h"

#include <cstdint>

namespace Tarn {

/**
 * Two-finger gestures. While exactly two pointers are held, each frame's motion casts a vote:
 * fingers moving in nearly the same direction (within the angle threshold of their summed
 * motion) vote pan, a pinch, a twist or one finger moving alone vote other. Once one kind has
 * more than votesNeeded votes the type is fixed (two-finger pan or pinch-and-twist), published
 * every frame and the pointers are claimed until they all lift.
 */
class TwoFingerGestureRecognizer : public GestureRecognizer {
public:
    TwoFingerGestureRecognizer(std::uint16_t votesNeeded = 2,
                               float angleThreshold = 0.5235988f /* 30 degrees */)
        : mVotesNeeded(votesNeeded), mAngleThreshold(angleThreshold) {}

    std::uint16_t getType() const override { return Gesture::TWO_FINGER_PAN; }
    bool feed(InputHandler& handler, const InputSnapshot& previous, const InputSnapshot& current,
              float dt) override;
    void reset() override;

    std::uint16_t getPanVotes() const noexcept { return mPanVotes; }
    std::uint16_t getOtherVotes() const noexcept { return mOtherVotes; }

    /// An angle difference brought into [-pi, pi].
    static float wrapAngle(float a);

private:
    void vote();

    std::uint16_t mPanVotes = 0;
    std::uint16_t mOtherVotes = 0;
    std::uint16_t mVotesNeeded;
    std::uint16_t mSamples = 0;
    float mAngleThreshold;
};

} // namespace Tarn
