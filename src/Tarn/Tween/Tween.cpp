/*
 * Drives a tween through time: advance() lets a dirty tween derive its duration, turns a pending
 * request into a state, adds the frame to the elapsed time, takes off the delay and has
 * wrapProgress() fold the result into 0 to 1 for apply(). The easing curves sit in a table that
 * ease() indexes, so the stored easing number picks the shape. Elapsed time is kept as a fraction
 * of the duration, which must therefore be derived before time is added.
 */
#include "Tarn/Tween/Tween.h"

#include <cmath>

namespace Tarn {

namespace {

constexpr float kTweenTwoPi = 6.2831855f;
constexpr float kTweenPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// Four parabolas that reach 1 where they meet, so the curve has no jump. At x = 0.7273 the second
// one has u = 0.1818, and 7.5625 * 0.0331 + 0.75 gives 1, where the third one starts too.
float bounceOut(float x) {
    if (x < 0.36363636363636365f) return 7.5625f * x * x;
    if (x < 0.7272727272727273f) {
        const float u = x - 0.5454545454545454f;
        return 7.5625f * u * u + 0.75f;
    }
    if (x < 0.9090909090909091f) {
        const float u = x - 0.8181818181818182f;
        return 7.5625f * u * u + 0.9375f;
    }
    const float u = x - 0.9545454545454546f;
    return 7.5625f * u * u + 0.984375f;
}

// The shift of 0.075 is a quarter of the 0.3 period, so at x = 0 the sine is -1 and the result 0.
// At x = 1 the swing has not quite died out: 0.5 * 2^-10 leaves about 1.0005.
float elasticOut(float x) {
    return std::sin((x - 0.075f) * kTweenTwoPi / 0.3f) * std::exp2(-10.0f * x) + 1.0f;
}

void linear(float x, float& y) { y = x; }
void bounceOutCurve(float x, float& y) { y = bounceOut(x); }
void bounceIn(float x, float& y) { y = 1.0f - bounceOut(1.0f - x); }
void bounceInOut(float x, float& y) {
    y = x < 0.5f ? (1.0f - bounceOut(1.0f - 2.0f * x)) * 0.5f
                 : bounceOut(2.0f * x - 1.0f) * 0.5f + 0.5f;
}
void quadOut(float x, float& y) { y = -(x - 2.0f) * x; }
void quadIn(float x, float& y) { y = x * x; }
void quadInOut(float x, float& y) {
    const float t = 2.0f * x;
    if (t < 1.0f) {
        y = 0.5f * t * t;
        return;
    }
    const float u = t - 1.0f;
    y = -0.5f * (u * (u - 2.0f) - 1.0f);
}
void cubicOut(float x, float& y) {
    const float u = x - 1.0f;
    y = u * u * u + 1.0f;
}
void cubicIn(float x, float& y) { y = x * x * x; }
void cubicInOut(float x, float& y) {
    const float t = 2.0f * x;
    if (t < 1.0f) {
        y = 0.5f * t * t * t;
        return;
    }
    const float u = t - 2.0f;
    y = 0.5f * (u * u * u + 2.0f);
}
// The even power loses the sign of u, hence the subtraction where cubicOut adds.
void quartOut(float x, float& y) {
    const float u = x - 1.0f;
    y = 1.0f - u * u * u * u;
}
void quartIn(float x, float& y) { y = x * x * x * x; }
void quartInOut(float x, float& y) {
    const float t = 2.0f * x;
    if (t < 1.0f) {
        y = 0.5f * t * t * t * t;
        return;
    }
    const float u = t - 2.0f;
    y = -0.5f * (u * u * u * u - 2.0f);
}
void elasticOutCurve(float x, float& y) { y = elasticOut(x); }
void elasticIn(float x, float& y) { y = 1.0f - elasticOut(1.0f - x); }
void elasticInOut(float x, float& y) {
    const float t = 2.0f * x;
    const float u = t - 1.0f;
    const float s = std::sin((u - 0.1125f) * kTweenTwoPi / 0.45f);
    y = t < 1.0f ? -0.5f * s * std::exp2(10.0f * u) : 0.5f * s * std::exp2(-10.0f * u) + 1.0f;
}
void sineOut(float x, float& y) { y = std::sin(x * kHalfPi); }
void sineIn(float x, float& y) { y = 1.0f - std::cos(x * kHalfPi); }
void sineInOut(float x, float& y) { y = -0.5f * (std::cos(kTweenPi * x) - 1.0f); }
void backOut(float x, float& y) {
    const float u = x - 1.0f;
    y = u * u * (2.70158f * u + 1.70158f) + 1.0f;
}
// Dips below 0 while x is under about 0.63: x = 0.5 gives 0.25 * (1.35079 - 1.70158), about
// -0.088. Callbacks must cope with values outside 0 to 1.
void backIn(float x, float& y) { y = x * x * (2.70158f * x - 1.70158f); }
void backInOut(float x, float& y) {
    const float t = 2.0f * x;
    if (t < 1.0f) {
        y = 0.5f * t * t * (3.5949094f * t - 2.5949094f);
        return;
    }
    const float u = t - 2.0f;
    y = 0.5f * (u * u * (3.5949094f * u + 2.5949094f) + 2.0f);
}
void circOut(float x, float& y) {
    const float u = x - 1.0f;
    y = std::sqrt(1.0f - u * u);
}
// An x above 1 would take the root of a negative number and give NaN; TweenComponent::apply clamps
// before easing when it remaps.
void circIn(float x, float& y) { y = 1.0f - std::sqrt(1.0f - x * x); }
void circInOut(float x, float& y) {
    const float t = 2.0f * x;
    if (t < 1.0f) {
        y = -0.5f * (std::sqrt(1.0f - t * t) - 1.0f);
        return;
    }
    const float u = t - 2.0f;
    y = 0.5f * (std::sqrt(1.0f - u * u) + 1.0f);
}
// The formula alone stops at 1 - 2^-10, about 0.999, so x = 1 is handled apart to land exactly on
// the end value.
void expoOut(float x, float& y) { y = x == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * x); }
void expoIn(float x, float& y) { y = x == 0.0f ? 0.0f : std::exp2(10.0f * (x - 1.0f)); }
void expoInOut(float x, float& y) {
    if (x == 0.0f) {
        y = 0.0f;
        return;
    }
    if (x == 1.0f) {
        y = 1.0f;
        return;
    }
    const float t = 2.0f * x;
    const float u = t - 1.0f;
    y = t < 1.0f ? 0.5f * std::exp2(10.0f * u) : 0.5f * (2.0f - std::exp2(-10.0f * u));
}

} // namespace

// The position is the easing number, so reordering changes what stored easings look like. After
// linear, each family takes three places as out, in, in-out: the back curves are 19, 20 and 21.
const Tween::EasingCurve Tween::kEasingCurves[Tween::EASING_COUNT] = {
        linear,    bounceOutCurve, bounceIn,   bounceInOut, quadOut,   quadIn,     quadInOut,
        cubicOut,  cubicIn,        cubicInOut, quartOut,    quartIn,   quartInOut, elasticOutCurve,
        elasticIn, elasticInOut,   sineOut,    sineIn,      sineInOut, backOut,    backIn,
        backInOut, circOut,        circIn,     circInOut,   expoOut,   expoIn,     expoInOut,
};

float Tween::ease(std::uint8_t easing, float x) {
    float y = x;
    if (easing < EASING_COUNT) kEasingCurves[easing](x, y);
    return y;
}

// The dirty bit goes with the other flags, so a reused tween keeps duration 0 until something
// marks it dirty again.
void Tween::reset() {
    mElapsed = 0.0f;
    mDuration = 0.0f;
    mDelay = 0.0f;
    mFlags = 0;
    mPlayMode = 0;
    mEasing = 0;
}

Tween& Tween::setAutoRelease(bool on) {
    if (on) mFlags |= FLAG_AUTO_RELEASE;
    else mFlags &= static_cast<std::uint16_t>(~FLAG_AUTO_RELEASE);
    return *this;
}

float Tween::getDuration() {
    refresh();
    return mDuration;
}

// Loop at 2.25 gives 0.25; ping-pong at 1.25 is in an odd pass and gives 0.75, mirrored. Once ends
// exactly on 1, while loop at exactly 1 is already back at 0. An unknown mode gives 0 and ends the
// tween.
bool Tween::wrapProgress(std::uint8_t mode, float progress, float& value, bool& mirrored) {
    mirrored = false;
    switch (mode) {
    case MODE_ONCE:
        if (progress < 1.0f) {
            value = progress;
            return true;
        }
        value = 1.0f;
        return false;
    case MODE_LOOP: value = progress - std::trunc(progress); return true;
    case MODE_PING_PONG: {
        const float whole = std::trunc(progress);
        const float fraction = progress - whole;
        mirrored = std::fmod(whole, 2.0f) != 0.0f;
        value = mirrored ? 1.0f - fraction : fraction;
        return true;
    }
    default: value = 0.0f; return false;
    }
}

void Tween::advance(float dt) {
    refresh();
    // Requests are taken before time is added, so a tween that starts playing restarts from 0 and
    // still counts this frame's dt.
    if (mFlags & REQUEST_MASK) {
        mFlags &= static_cast<std::uint16_t>(~STATE_MASK);
        if (mFlags & REQUEST_PLAY) {
            mFlags |= STATE_PLAYING;
            mElapsed = 0.0f;
        } else if (mFlags & REQUEST_PAUSE) {
            mFlags |= STATE_PAUSED;
        } else if (mFlags & REQUEST_RESUME) {
            mFlags |= STATE_PLAYING;
        } else {
            // Stop: the cleared state bits already mean stopped, so only the time is rewound.
            mElapsed = 0.0f;
        }
        mFlags &= static_cast<std::uint16_t>(~REQUEST_MASK);
    }
    if (!(mDuration > 0.0f)) {
        // A pass of no length (or a timeline without children) ends as soon as it plays.
        if ((mFlags & STATE_MASK) != STATE_PLAYING) return;
        apply(1.0f, true);
        mFlags &= static_cast<std::uint16_t>(~(STATE_PLAYING | FLAG_BEFORE_START | FLAG_MIRRORED));
        mFlags |= STATE_FINISHED;
        return;
    }
    mElapsed += dt / mDuration;
    if ((mFlags & STATE_MASK) != STATE_PLAYING) return;

    // The delay is brought to the same unit: with duration 2 s, delay 1 s and 1.5 s gone, 0.75 -
    // 0.5 = 0.25. Elapsed time is not wrapped, so a looping tween waits out its delay once, not
    // before each pass.
    const float progress = mElapsed - mDelay / mDuration;
    if (progress < 0.0f) {
        apply(0.0f, true);
        mFlags = static_cast<std::uint16_t>((mFlags & ~FLAG_MIRRORED) | FLAG_BEFORE_START);
        return;
    }
    float value = 0.0f;
    bool mirrored = false;
    const bool continuing = wrapProgress(mPlayMode, progress, value, mirrored);
    // Called before the flags change, so apply() still sees the previous frame's status bits. The
    // updates below leave the request bits alone, so a request made from within a callback
    // survives until the next advance().
    apply(value, true);
    if (continuing) {
        if (mirrored) mFlags |= FLAG_MIRRORED;
        else mFlags &= static_cast<std::uint16_t>(~FLAG_MIRRORED);
        mFlags &= static_cast<std::uint16_t>(~FLAG_BEFORE_START);
    } else {
        mFlags &= static_cast<std::uint16_t>(
                ~(STATE_PLAYING | STATE_PAUSED | FLAG_BEFORE_START | FLAG_MIRRORED));
        mFlags |= STATE_FINISHED;
    }
}

} // namespace Tarn
