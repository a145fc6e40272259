/*
 * Follows one held pointer and turns its motion into drag records, one step per fed snapshot. A
 * count of active pointers other than one ends a drag in progress, while a count of one starts a
 * drag or advances it. mTracked holds the pointer as last seen and mRecord what will be published;
 * the flags ask the gesture handler to publish the record and then reset.
 */
#include "Tarn/Input/DragRecognizer.h"

namespace Tarn {

bool DragRecognizer::feed(InputHandler& handler, const InputSnapshot&, const InputSnapshot& current,
                          float) {
    if (!isFocused(handler)) return false;
    int active = 0;
    for (const auto& p : current.pointers) active += isActive(p) ? 1 : 0;

    if (active != 1) {
        if (!(mFlags & FLAG_TRACKING)) return false;
        if (mRecord.state == 0) {
            mFlags |= FLAG_RESET;
            return false;
        }
        mRecord.state = Gesture::ENDED;
        mRecord.previous[0] = mTracked[0];
        const InputSnapshot::Pointer* p = findGesturePointer(current, mTracked[0].id);
        // A pointer that has left the snapshot ends the drag at its last tracked position.
        mRecord.current[0] = p ? *p : mTracked[0];
        mFlags |= FLAG_PUBLISH | FLAG_RESET;
        return false;
    }

    if (!(mFlags & FLAG_TRACKING)) {
        const InputSnapshot::Pointer* start = findStartingPointer(current);
        if (!start) return false;
        mTracked[0] = *start;
        mRecord.type = Gesture::DRAG;
        mRecord.state = Gesture::BEGAN;
        mRecord.current[0] = mRecord.previous[0] = *start;
        // Taken at the press and left alone afterwards, so a button change in mid-drag does not
        // alter the record.
        mRecord.buttons = current.buttons;
        mFlags |= FLAG_TRACKING | FLAG_PUBLISH;
        return false;
    }

    const InputSnapshot::Pointer* p = findGesturePointer(current, mTracked[0].id);
    if (!p) {
        mFlags |= FLAG_RESET;
        return false;
    }
    switch (phaseOf(*p)) {
    case InputSnapshot::POINTER_MOVED:
        mRecord.state = mRecord.state != 0 ? Gesture::MOVED : Gesture::BEGAN;
        break;
    case InputSnapshot::POINTER_HELD:
        mRecord.state = mRecord.state != 0 ? Gesture::STATIONARY : Gesture::BEGAN;
        break;
    case InputSnapshot::POINTER_UP:
        mRecord.state = Gesture::ENDED;
        mFlags |= FLAG_RESET;
        break;
    default: return false;
    }
    mRecord.type = Gesture::DRAG;
    // The old position is saved before mTracked is overwritten; otherwise the step would have no
    // length.
    mRecord.previous[0] = mTracked[0];
    mTracked[0] = *p;
    mRecord.current[0] = *p;
    mFlags |= FLAG_PUBLISH;
    return false;
}

} // namespace Tarn
