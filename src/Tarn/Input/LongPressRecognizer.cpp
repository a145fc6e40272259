/*
 * Times a press and publishes one record when it was held long enough near its starting point.
 * Release, loss of the pointer or too much movement resets it, and timing starts again with a new
 * press.
 */
#include "Tarn/Input/LongPressRecognizer.h"

namespace Tarn {

bool LongPressRecognizer::feed(InputHandler& handler, const InputSnapshot&,
                               const InputSnapshot& current, float dt) {
    if (!isFocused(handler)) return false;
    if (!(mFlags & FLAG_TRACKING)) {
        const InputSnapshot::Pointer* start = findStartingPointer(current);
        if (!start) return false;
        mTracked[0] = *start;
        mFlags |= FLAG_TRACKING;
        mTimer = 0.0f;
        mRecord.buttons = current.buttons;
        return false;
    }
    const InputSnapshot::Pointer* p = findGesturePointer(current, mTracked[0].id);
    if (!p || phaseOf(*p) == InputSnapshot::POINTER_UP) {
        mFlags |= FLAG_RESET;
        return false;
    }
    // mTracked stays at the press position, so slow drift adds up: with the default limit of 64, a
    // distance of 8 pixels cancels the press.
    const float dx = p->x - mTracked[0].x;
    const float dy = p->y - mTracked[0].y;
    if (dx * dx + dy * dy >= mMaxSquaredMove) {
        mFlags |= FLAG_RESET;
        return false;
    }
    // The press frame returned earlier, so its dt is not counted.
    mTimer += dt;
    if (mTimer <= mHoldTime) return false;
    mRecord.type = Gesture::LONG_PRESS;
    mRecord.current[0] = mRecord.previous[0] = mTracked[0];
    mFlags |= FLAG_PUBLISH | FLAG_RESET;
    return false;
}

} // namespace Tarn
