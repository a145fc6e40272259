/*
 * Counts short presses of one pointer into a sequence by switching between two states: tracking a
 * held press, and waiting after its release for another. One timer serves both states and restarts
 * at each switch. When the wait runs out, feed raises the publish and reset flags together; a
 * press that is held too long, strays too far or disappears raises reset alone.
 */
#include "Tarn/Input/TapRecognizer.h"

namespace Tarn {

bool TapRecognizer::feed(InputHandler& handler, const InputSnapshot&, const InputSnapshot& current,
                         float dt) {
    // The wait for a further tap runs out even while the screen has no focus.
    if (mFlags & FLAG_WAITING) {
        mTimer += dt;
        if (mTimer > mTapWait) {
            mFlags |= FLAG_PUBLISH | FLAG_RESET;
            return false;
        }
    }
    if (!isFocused(handler)) return false;

    if (!(mFlags & FLAG_TRACKING)) {
        const InputSnapshot::Pointer* start = findStartingPointer(current);
        if (!start) return false;
        if (!(mFlags & FLAG_WAITING)) {
            mTracked[0] = *start;
            mRecord.buttons = current.buttons;
        } else {
            // Every tap of a sequence is measured from the first press.
            mTracked[0].id = start->id;
        }
        mFlags = std::uint8_t((mFlags & ~FLAG_WAITING) | FLAG_TRACKING);
        mTimer = 0.0f;
        return false;
    }

    const InputSnapshot::Pointer* p = findGesturePointer(current, mTracked[0].id);
    if (!p) {
        mFlags |= FLAG_RESET;
        return false;
    }
    if (phaseOf(*p) == InputSnapshot::POINTER_UP) {
        mRecord.count += 1;
        mRecord.type = mRecord.count == 1 ? Gesture::TAP : Gesture::MULTIPLE_TAP;
        mRecord.current[0] = *p;
        mFlags = std::uint8_t((mFlags & ~FLAG_TRACKING) | FLAG_WAITING);
        mTimer = 0.0f;
        return false;
    }
    const float dx = p->x - mTracked[0].x;
    const float dy = p->y - mTracked[0].y;
    // With the default of 4096 the limit is 64 pixels: a move of (40, 50) gives 1600 + 2500 = 4100
    // and asks for a reset.
    if (dx * dx + dy * dy >= mMaxSquaredMove) {
        mFlags |= FLAG_RESET;
    } else {
        mTimer += dt;
        if (mTimer > mMaxPressTime) mFlags |= FLAG_RESET;
    }
    return false;
}

} // namespace Tarn
