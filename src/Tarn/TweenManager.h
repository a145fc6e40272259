#pragma once

#include "Tarn/DoubleBuffer.h"

#include <cstdint>

namespace Tarn {

/**
 * The tween manager of an engine context. Constructed and deleted by the context; updated once
 * per frame in the TWEEN phase.
 *
 * This is the part the engine core relies on: destroyed engine objects are handed over from any
 * thread (the second array of the side being written), and update() takes them over so that no
 * tween of a destroyed target runs again. The tweens themselves are added by the scene-effects
 * code.
 */
class TweenManager {
public:
    using DestroyedTargets = DoubleBuffer<std::uint32_t, const void*>;

    TweenManager() = default;
    ~TweenManager() = default;

    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    /// Records a destroyed engine object. Any thread.
    void notifyDestroyed(const void* target);

    /// Advances the tweens by the frame delta; first takes over the destroyed targets.
    void update(float deltaSeconds);

    DestroyedTargets& getDestroyedTargets() noexcept { return mDestroyed; }

private:
    DestroyedTargets mDestroyed;
};

} // namespace Tarn
