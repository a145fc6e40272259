#pragma once

#include <cstdint>

namespace Tarn {

class Base;

/**
 * One animated value of one engine object. Every frame advance() turns the frame time into a
 * progress value, maps it by the play mode and hands it to apply(); the concrete kinds
 * (TweenComponent, TweenTimeline) shape and deliver it.
 *
 * Requests (play, pause, resume, stop) only mark the tween; they take effect at its next
 * advance(), and a later request replaces an earlier one. Time keeps running in every state, so
 * a resumed tween continues where it would have been had it never paused.
 *
 * Tweens of kind 1 and 2 live in process-wide pools: the TweenManager gives a removed tween back
 * to the pool of its kind and never deletes one. Main thread only.
 */
class Tween {
public:
    // State (the low three bits of the flags).
    static constexpr std::uint16_t STATE_MASK = 0x0007;
    static constexpr std::uint16_t STATE_STOPPED = 0;
    static constexpr std::uint16_t STATE_PLAYING = 1;
    static constexpr std::uint16_t STATE_PAUSED = 2;
    static constexpr std::uint16_t STATE_FINISHED = 4;
    // Status bits and requests.
    static constexpr std::uint16_t FLAG_BEFORE_START = 0x0020;
    static constexpr std::uint16_t FLAG_MIRRORED = 0x0040;
    static constexpr std::uint16_t FLAG_AUTO_RELEASE = 0x0100;
    static constexpr std::uint16_t FLAG_DIRTY = 0x0400;
    static constexpr std::uint16_t REQUEST_PLAY = 0x1000;
    static constexpr std::uint16_t REQUEST_PAUSE = 0x2000;
    static constexpr std::uint16_t REQUEST_RESUME = 0x4000;
    static constexpr std::uint16_t REQUEST_STOP = 0x8000;
    static constexpr std::uint16_t REQUEST_MASK = 0xF000;

    // Play modes and kinds.
    static constexpr std::uint8_t MODE_ONCE = 0;
    static constexpr std::uint8_t MODE_LOOP = 1;
    static constexpr std::uint8_t MODE_PING_PONG = 2;
    static constexpr std::uint8_t KIND_BASE = 0;
    static constexpr std::uint8_t KIND_COMPONENT = 1;
    static constexpr std::uint8_t KIND_TIMELINE = 2;

    /// Number of easing curves (indices 0 to 27).
    static constexpr std::uint8_t EASING_COUNT = 28;
    using EasingCurve = void (*)(float x, float& y);
    /// The easing curves, indexed by the easing field (0 linear, 1 bounce out, ... 27 expo
    /// in-out), all in single precision.
    static const EasingCurve kEasingCurves[EASING_COUNT];
    /// Curve `easing` at x; an index beyond the table is taken as linear.
    static float ease(std::uint8_t easing, float x);

    virtual ~Tween() = default;

    /// Derives the duration when the tween is dirty; true when it did.
    virtual bool refresh() = 0;
    /// Shows the tween at a progress value; remap asks a component to map the progress into its
    /// own time window.
    virtual void apply(float progress, bool remap) = 0;
    /// Back to the state of a tween returned to its pool: elapsed, duration, delay, flags, play
    /// mode and easing 0; target, kind and id stay.
    virtual void reset();

    void play() { request(REQUEST_PLAY); }
    void pause() { request(REQUEST_PAUSE); }
    void resume() { request(REQUEST_RESUME); }
    void stop() { request(REQUEST_STOP); }

    Tween& setAutoRelease(bool on);
    Tween& setPlayMode(std::uint8_t mode) {
        mPlayMode = mode;
        return *this;
    }
    Tween& setEasing(std::uint8_t easing) {
        mEasing = easing;
        return *this;
    }
    Tween& setDelay(float seconds) {
        mDelay = seconds;
        return *this;
    }
    Tween& setTarget(Base* target) {
        mTarget = target;
        return *this;
    }

    /// Refreshes, then returns the length of one pass in seconds.
    float getDuration();

    /// One frame of the tween (dt in seconds).
    void advance(float dt);

    /// Maps a progress value by a play mode: writes the value to apply and whether it runs
    /// backwards; returns whether the tween continues.
    static bool wrapProgress(std::uint8_t mode, float progress, float& value, bool& mirrored);

    Base* getTarget() const noexcept { return mTarget; }
    float getElapsed() const noexcept { return mElapsed; }
    float getDelay() const noexcept { return mDelay; }
    std::uint16_t getFlags() const noexcept { return mFlags; }
    std::uint16_t getState() const noexcept { return mFlags & STATE_MASK; }
    std::uint8_t getPlayMode() const noexcept { return mPlayMode; }
    std::uint8_t getKind() const noexcept { return mKind; }
    std::uint8_t getEasing() const noexcept { return mEasing; }
    std::uint32_t getId() const noexcept { return mId; }
    void setId(std::uint32_t id) noexcept { mId = id; }
    /// Marks the duration for derivation at the next refresh (a window or a child changed).
    void markDirty() noexcept { mFlags |= FLAG_DIRTY; }

protected:
    explicit Tween(std::uint8_t kind) : mKind(kind) {}

    void request(std::uint16_t bit) {
        mFlags = static_cast<std::uint16_t>((mFlags & 0x0FFF) | bit);
    }

    Base* mTarget = nullptr; // not owned
    float mElapsed = 0.0f;   // in units of the duration
    float mDuration = 0.0f;
    float mDelay = 0.0f;
    std::uint16_t mFlags = FLAG_AUTO_RELEASE | FLAG_DIRTY;
    std::uint8_t mPlayMode = MODE_ONCE;
    std::uint8_t mKind;
    std::uint8_t mEasing = 0;
    std::uint32_t mId = 0;
};

} // namespace Tarn
