/*
 * Maps the progress of a pass into a component's own time window, eases it and hands it to the
 * callback record the component owns. apply() uses the duration from refresh() to turn progress
 * back into seconds, so a changed window must be refreshed first.
 */
#include "Tarn/Tween/TweenComponent.h"

#include "Tarn/Tween/TweenCallback.h"

#include <new>

namespace Tarn {

bool TweenComponent::refresh() {
    if (!(mFlags & FLAG_DIRTY)) return false;
    mDuration = mEnd;
    mFlags &= static_cast<std::uint16_t>(~FLAG_DIRTY);
    return true;
}

void TweenComponent::apply(float progress, bool remap) {
    float value = progress;
    if (remap) {
        // A window from 1 to 3 s has duration 3, so progress 0.5 is 1.5 s and maps to (1.5 - 1) /
        // 2 = 0.25.
        const float window = mEnd - mStart;
        // An empty window jumps from the start value to the end value at its instant.
        value = window > 0.0f ? (progress * mDuration - mStart) / window
                              : (progress * mDuration < mStart ? 0.0f : 1.0f);
        if (value < 0.0f) value = 0.0f;
        else if (value > 1.0f) value = 1.0f;
    }
    float eased = ease(mEasing, value);
    if (mCallback) mCallback->invoke(mTarget, eased);
}

void TweenComponent::reset() {
    Tween::reset();
    if (mCallback) TweenCallback::release(mCallback);
    mCallback = nullptr;
    mStart = 0.0f;
    mEnd = 0.0f;
}

TweenComponent& TweenComponent::setWindow(float start, float end) {
    mStart = start;
    mEnd = end;
    markDirty();
    return *this;
}

TweenComponent& TweenComponent::setCallback(TweenCallback* callback) {
    // Setting the held record again must not release it, or the component would keep a record its
    // pool can hand out anew.
    if (mCallback && mCallback != callback) TweenCallback::release(mCallback);
    mCallback = callback;
    return *this;
}

TemplateBlockPool<TweenComponent>& TweenComponent::Pool() {
    // The callback pool must outlive this one: a released component returns its record there.
    TweenCallback::Pool();
    // Placement new runs the constructor, which the virtual methods need.
    static TemplateBlockPool<TweenComponent> pool(
            [](TweenComponent* record) { ::new (static_cast<void*>(record)) TweenComponent(); },
            nullptr, [](TweenComponent* record) { record->reset(); }, nullptr);
    return pool;
}

} // namespace Tarn
