/*
 * Tells drag frames from other shown frames by comparing the held pointer and the view values with
 * those of the last shown frame; takeInput runs before takeDrawing in each frame.
 */
#include "Tarn/Studio/IntegrationUI/Editor/InputProbe.h"

#include "Tarn/Core/InputSnapshot.h"

namespace Tarn::Studio::IntegrationUI {

void InputProbe::takeInput(const InputSnapshot& snapshot) {
    const InputSnapshot::Pointer* held = nullptr;
    if ((snapshot.buttons & InputSnapshot::BUTTON_LEFT) != 0) {
        for (const InputSnapshot::Pointer& pointer : snapshot.pointers) {
            if ((pointer.state & InputSnapshot::STATE_VALUE_MASK) != InputSnapshot::POINTER_FREE) {
                held = &pointer;
                break;
            }
        }
    }
    mHeld = held != nullptr;
    if (!mHeld) {
        // Forgetting the hold makes the next press set a new starting point.
        mHeldBefore = false;
        return;
    }
    mX = held->x;
    mY = held->y;
    // Pressed since the last frame on the screen: the drag starts from where it went down.
    if (!mHeldBefore) {
        mHeldBefore = true;
        mShownX = mX;
        mShownY = mY;
    }
}

InputProbe::Frame InputProbe::takeDrawing(bool onScreen, const ViewValues& views) {
    // A frame that was not shown leaves the stored values alone, so its movement still counts in
    // the next shown one.
    if (!onScreen) return Frame::NOT_SHOWN;
    const bool drag =
            mHeld && mShownOnce && (mX != mShownX || mY != mShownY) && views != mShownViews;
    mShownOnce = true;
    mShownViews = views;
    mShownX = mX;
    mShownY = mY;
    return drag ? Frame::DRAG : Frame::SHOWN;
}

} // namespace Tarn::Studio::IntegrationUI
