#pragma once

#include "Tarn/Core/TemplateBlockPool.h"
#include "Tarn/Tween/Tween.h"

namespace Tarn {

struct TweenCallback;

/**
 * A tween (kind 1) that animates one value of its target within a time window [start, end] of
 * each pass: the progress is mapped into the window, eased with the tween's curve and handed to
 * its callback with the target. The end is also the component's duration; whoever changes the
 * window marks the component dirty.
 *
 * Components come from a process-wide pool (TweenComponent::acquire); the TweenManager gives a
 * removed component back, which returns its callback record too. An element fresh from a new
 * block has flags 0x0500 (auto-release, dirty), a recycled one flags 0: set what you need.
 */
class TweenComponent : public Tween {
public:
    TweenComponent() : Tween(KIND_COMPONENT) {}

    bool refresh() override;
    void apply(float progress, bool remap) override;
    void reset() override;

    /// The time window in seconds from the beginning of a pass; marks the component dirty.
    TweenComponent& setWindow(float start, float end);
    /// Takes ownership of a callback record from TweenCallback::acquire (a previous one goes
    /// back to its pool).
    TweenComponent& setCallback(TweenCallback* callback);

    float getStart() const noexcept { return mStart; }
    float getEnd() const noexcept { return mEnd; }
    TweenCallback* getCallback() const noexcept { return mCallback; }

    /// A component from the process-wide pool.
    static TweenComponent* acquire() { return Pool().acquire(); }
    /// Gives a component back (reset, callback returned). Elements not handed out are ignored.
    static void release(TweenComponent* component) { Pool().release(component); }

protected:
    friend class TweenManager;
    friend class TweenTimeline;
    static TemplateBlockPool<TweenComponent>& Pool();

    TweenCallback* mCallback = nullptr; // owned, from TweenCallback's pool
    float mStart = 0.0f;
    float mEnd = 0.0f;
};

} // namespace Tarn
