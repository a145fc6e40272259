/*
 * Tells two fingers moving together from other two-finger motion by counting votes over several
 * frames. feed first latches on to two pointers, then on later frames shifts their points from
 * current to previous and lets vote compare the two. Once either count passes the limit, feed no
 * longer votes, so the type stays fixed while it publishes. During tracking, a third finger, a
 * lift or a lost pointer asks for a reset.
 */
#include "Tarn/Input/TwoFingerGestureRecognizer.h"

#include <cmath>
#include <numbers>

namespace Tarn {

float TwoFingerGestureRecognizer::wrapAngle(float a) {
    // A difference of two atan2 results lies in (-2 pi, 2 pi): one turn brings it home, so a
    // leftward pan (directions near +-pi) compares as the small angle it is.
    constexpr float pi = std::numbers::pi_v<float>;
    // For example, 3.0 - (-3.0) = 6.0 becomes about -0.28.
    if (a > pi) return a - 2.0f * pi;
    if (a < -pi) return a + 2.0f * pi;
    return a;
}

void TwoFingerGestureRecognizer::reset() {
    GestureRecognizer::reset();
    mPanVotes = 0;
    mOtherVotes = 0;
    mSamples = 0;
}

bool TwoFingerGestureRecognizer::feed(InputHandler& handler, const InputSnapshot&,
                                      const InputSnapshot& current, float) {
    if (!isFocused(handler)) return false;
    const bool tracking = (mFlags & FLAG_TRACKING_TWO) != 0;
    int active = 0;
    bool found0 = false;
    bool found1 = false;
    for (const auto& p : current.pointers) {
        if (!isActive(p)) continue;
        ++active;
        if (!tracking) continue;
        if (p.id == mRecord.current[0].id) {
            mRecord.previous[0] = mRecord.current[0];
            mRecord.current[0] = p;
            found0 = true;
        } else if (p.id == mRecord.current[1].id) {
            mRecord.previous[1] = mRecord.current[1];
            mRecord.current[1] = p;
            found1 = true;
        }
    }
    if (active != 2) {
        if (tracking) mFlags |= FLAG_RESET;
        return false;
    }
    if (!tracking) {
        int j = 0;
        for (const auto& p : current.pointers) {
            if (phaseOf(p) == 0 || j >= InputSnapshot::kSlots) continue;
            mTracked[j] = p;
            mRecord.current[j] = p;
            ++j;
        }
        mFlags |= FLAG_TRACKING_TWO;
        return false;
    }
    if (!found0 || !found1) {
        mFlags |= FLAG_RESET;
        return false;
    }
    // With the default of 2 the third vote decides, and publishing starts a frame later because
    // vote runs after these checks.
    if (mPanVotes > mVotesNeeded) {
        mRecord.type = Gesture::TWO_FINGER_PAN;
        mFlags |= FLAG_PUBLISH;
        return true;
    }
    if (mOtherVotes > mVotesNeeded) {
        mRecord.type = Gesture::TWO_FINGER;
        mFlags |= FLAG_PUBLISH;
        return true;
    }
    vote();
    return false;
}

void TwoFingerGestureRecognizer::vote() {
    if (mSamples == 0) {
        // The previous points are not valid yet.
        mSamples = 1;
        return;
    }
    const auto& p0 = mRecord.previous[0];
    const auto& p1 = mRecord.previous[1];
    const auto& c0 = mRecord.current[0];
    const auto& c1 = mRecord.current[1];
    const float d0x = c0.x - p0.x, d0y = c0.y - p0.y;
    const float d1x = c1.x - p1.x, d1y = c1.y - p1.y;
    const float sx = d0x + d1x, sy = d0y + d1y;
    const bool still0 = d0x * d0x + d0y * d0y < 1.0f;
    const bool still1 = d1x * d1x + d1y * d1y < 1.0f;
    if (still0 && still1) return;
    // Motions that cancel out, such as a pinch of (5, 0) and (-5, 0), leave a sum too short to
    // give a useful direction below.
    if (still0 != still1 || sx * sx + sy * sy < 1.0f) {
        ++mOtherVotes;
        return;
    }
    // Motions (4, 0) and (3, 1) sum to (7, 1), at 0.14 radians. The fingers lie 0.14 and 0.18 away
    // from that, within the default threshold of 0.52, so the frame votes pan.
    const float sum = std::atan2(sy, sx);
    const float a0 = wrapAngle(sum - std::atan2(d0y, d0x));
    if (std::fabs(a0) < mAngleThreshold) {
        const float a1 = wrapAngle(sum - std::atan2(d1y, d1x));
        if (std::fabs(a1) < mAngleThreshold) {
            ++mPanVotes;
            return;
        }
    }
    ++mOtherVotes;
}

} // namespace Tarn
