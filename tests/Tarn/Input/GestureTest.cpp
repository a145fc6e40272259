// Gesture recognizers, the gesture handler and the gesture lock over scripted input snapshots.
#include "Tarn/Input/DragRecognizer.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Input/GestureLock.h"
#include "Tarn/Input/GestureReceiver.h"
#include "Tarn/Core/InputHandler.h"
#include "Tarn/Input/LongPressRecognizer.h"
#include "Tarn/Scene/Parcel.h"
#include "Tarn/Input/TapRecognizer.h"
#include "Tarn/Input/TwoFingerGestureRecognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace Tarn;
using P = InputSnapshot;

// A screen stand-in whose input flags the test sets.
struct FakeScreen : InputHandler {
    // Focused and hovered by default, so recognizers see input unless a test takes the flags away.
    explicit FakeScreen(std::uint32_t flags = INPUT_FOCUSED | INPUT_HOVERED) {
        mInputFlags = flags;
    }
    bool containsPoint(float, float) override { return true; }
    bool handleInput(const InputSnapshot&, float, std::uint32_t) override { return true; }
    void setFlags(std::uint32_t flags) { mInputFlags = flags; }
};

struct Touch {
    std::uint8_t id;
    float x;
    float y;
    std::uint8_t phase;
};

// Fills the pointer slots from 0 in list order and leaves the rest at their defaults; the list
// must fit the pointer array. Without touches the buttons are 0 whatever the argument says, so
// frame({}) is a snapshot of complete rest.
InputSnapshot frame(std::initializer_list<Touch> touches, std::uint16_t buttons = P::BUTTON_LEFT) {
    InputSnapshot s;
    int i = 0;
    for (const Touch& t : touches) s.pointers[i++] = {t.x, t.y, t.id, t.phase};
    s.buttons = touches.size() ? buttons : 0;
    return s;
}

// The frame is the zero-based index of the snapshot that made the gesture come out, which lets
// tests pin down timing as well as type.
struct Published {
    int frame;
    Gesture gesture;
};

// Feeds frames through a gesture handler that owns the given recognizers; collects the
// gestures of every frame.
std::vector<Published> run(std::initializer_list<GestureRecognizer*> recognizers,
                           const std::vector<InputSnapshot>& frames, float dt, FakeScreen& screen) {
    // Since this local handler owns the recognizers, they are gone when run() returns. Callers
    // pass freshly allocated ones and must not use them afterwards.
    GestureHandler handler;
    for (GestureRecognizer* r : recognizers) handler.addRecognizer(r);
    std::vector<Published> out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The gestures are copied out after each snapshot, because the handler's list holds those
        // of the latest input and not a history.
        handler.onInput(screen, frames[i], dt);
        for (const Gesture& g : handler.getGestures()) out.push_back({int(i), g});
    }
    return out;
}

// Shorthand for one recognizer on a focused screen. The expected frames in the tap cases rest on
// the default step of 0.04 s.
std::vector<Published> run(GestureRecognizer* recognizer, const std::vector<InputSnapshot>& frames,
                           float dt = 0.04f) {
    FakeScreen screen;
    return run({recognizer}, frames, dt, screen);
}

std::vector<InputSnapshot> idle(int n) { return std::vector<InputSnapshot>(n, frame({})); }

// Takes the left side by value so that it can be extended and returned without changing the
// caller's sequence.
std::vector<InputSnapshot> operator+(std::vector<InputSnapshot> a,
                                     const std::vector<InputSnapshot>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Yields heldFrames + 2 snapshots: down at index 0, up at index heldFrames + 1. With one held
// frame the release is therefore at index 2.
std::vector<InputSnapshot> press(float x, float y, int heldFrames, float upX, float upY) {
    std::vector<InputSnapshot> f{frame({{0, x, y, P::POINTER_DOWN}})};
    for (int i = 0; i < heldFrames; ++i) f.push_back(frame({{0, x, y, P::POINTER_HELD}}));
    f.push_back(frame({{0, upX, upY, P::POINTER_UP}}));
    return f;
}

TEST(TapRecognizerTest, TimingSlopAndSequences) {
    struct Case {
        const char* name;
        std::vector<InputSnapshot> frames;
        int expectedType; // 0: nothing published
        int expectedCount;
        int expectedFrame;
    };
    // Timings at 0.04 s a frame: 26 held frames last 1.04 s, just over the 1 s allowed. The double
    // tap is released at frames 1 and 3, and its wait passes 0.1 s at frame 6. In the late case
    // the idle frames 2 to 4 add up to 0.12 s, so the first tap comes out alone at frame 4, before
    // the second press at frame 5.
    const std::vector<Case> cases = {
            // Release at frame 2; 0.04 s steps pass 0.1 s at the third frame after it.
            {"single tap", press(10, 10, 1, 12, 10) + idle(5), Gesture::TAP, 1, 5},
            {"moved 63 px still taps", press(10, 10, 1, 73, 10) + idle(5), Gesture::TAP, 1, 5},
            {"moved 64 px",
             std::vector<InputSnapshot>{frame({{0, 10, 10, P::POINTER_DOWN}}),
                                        frame({{0, 74, 10, P::POINTER_MOVED}}),
                                        frame({{0, 74, 10, P::POINTER_UP}})} +
                     idle(5),
             0, 0, -1},
            {"held past 1 s", press(10, 10, 26, 10, 10) + idle(5), 0, 0, -1},
            // Second press 0.04 s after the first release, 50 px from the second press but
            // measured from the first.
            {"double tap", press(10, 10, 0, 10, 10) + press(20, 10, 0, 20, 10) + idle(5),
             Gesture::MULTIPLE_TAP, 2, 6},
            {"second tap too late",
             press(10, 10, 0, 10, 10) + idle(3) + press(10, 10, 0, 10, 10) + idle(4), Gesture::TAP,
             1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto published = run(new TapRecognizer(), c.frames);
        if (c.expectedType == 0) {
            EXPECT_TRUE(published.empty());
            continue;
        }
        // Only the first gesture is compared; the late case also leaves idle time for its second
        // tap to be published.
        ASSERT_FALSE(published.empty());
        EXPECT_EQ(published[0].gesture.type, c.expectedType);
        EXPECT_EQ(published[0].gesture.count, c.expectedCount);
        EXPECT_EQ(published[0].frame, c.expectedFrame);
        // The tap comes out on an idle frame whose buttons are 0, so this value must have been
        // kept from the press.
        EXPECT_EQ(published[0].gesture.buttons, P::BUTTON_LEFT);
    }
}

TEST(TapRecognizerTest, WaitRunsOutWithoutFocus) {
    // The wait for a further tap comes before the focus test: losing focus after the release
    // still publishes the tap.
    FakeScreen screen;
    // Fed directly instead of through a GestureHandler, which resets its recognizers when the
    // screen loses focus and would wipe out the waiting tap.
    TapRecognizer tap;
    const auto frames = press(5, 5, 0, 5, 5);
    for (const auto& f : frames) {
        InputSnapshot previous;
        tap.feed(screen, previous, f, 0.04f);
    }
    screen.setFlags(0);
    InputSnapshot none;
    // Three steps of 0.04 s make 0.12 s, enough to pass the 0.1 s wait.
    for (int i = 0; i < 3; ++i) tap.feed(screen, none, none, 0.04f);
    EXPECT_TRUE(tap.getFlags() & GestureRecognizer::FLAG_PUBLISH);
    EXPECT_EQ(tap.getRecord().type, Gesture::TAP);
}

TEST(LongPressRecognizerTest, HoldAndSlop) {
    // Steps of 1/16 s: 16 held frames reach the hold time of 1.0 s, the 17th exceeds it.
    auto held = run(new LongPressRecognizer(), press(30, 40, 40, 30, 40), 0.0625f);
    // The finger stays down for 40 frames, yet the long press is published once and not repeated.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].gesture.type, Gesture::LONG_PRESS);
    // Held frame n has index n, so the 17th is at 17/16 = 1.0625 s. A step of 1/16 is exact in
    // binary, which keeps the sum at frame 16 at exactly 1.0 instead of a rounding error to either
    // side.
    EXPECT_EQ(held[0].frame, 17);
    EXPECT_FLOAT_EQ(held[0].gesture.current[0].x, 30.0f);

    std::vector<InputSnapshot> moving{frame({{0, 30, 40, P::POINTER_DOWN}})};
    for (int i = 0; i < 40; ++i) {
        // The shift of 8 px comes at frame 11, 0.44 s after the press and well before the hold
        // time. It ends the attempt for good, although the finger then rests for longer than a
        // second. The tap recognizer, by contrast, tolerates 63 px.
        moving.push_back(frame({{0, 30.0f + (i >= 10 ? 8.0f : 0.0f), 40, P::POINTER_MOVED}}));
    }
    EXPECT_TRUE(run(new LongPressRecognizer(), moving).empty());
    // Sixteen held frames reach 1.0 s without exceeding it, and the release at frame 17 comes too
    // late to count as holding.
    EXPECT_TRUE(run(new LongPressRecognizer(), press(30, 40, 16, 30, 40), 0.0625f).empty());
}

TEST(DragRecognizerTest, StatesFromPressToSecondFinger) {
    const std::vector<InputSnapshot> frames = {
            frame({{0, 10, 10, P::POINTER_DOWN}}),
            frame({{0, 10, 10, P::POINTER_HELD}}),
            frame({{0, 15, 12, P::POINTER_MOVED}}),
            frame({{0, 15, 12, P::POINTER_HELD}, {1, 50, 50, P::POINTER_DOWN}}),
            frame({{0, 15, 12, P::POINTER_HELD}, {1, 50, 50, P::POINTER_HELD}}),
    };
    const auto published = run(new DragRecognizer(), frames);
    // Five frames give four gestures: the second finger ends the drag at frame 3 although the
    // first is still down, and frame 4 adds nothing.
    ASSERT_EQ(published.size(), 4u);
    const std::uint8_t states[] = {Gesture::BEGAN, Gesture::STATIONARY, Gesture::MOVED,
                                   Gesture::ENDED};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(published[i].frame, i);
        EXPECT_EQ(published[i].gesture.type, Gesture::DRAG);
        EXPECT_EQ(published[i].gesture.state, states[i]) << i;
    }
    EXPECT_FLOAT_EQ(published[2].gesture.previous[0].x, 10.0f);
    EXPECT_FLOAT_EQ(published[2].gesture.current[0].x, 15.0f);

    const auto released = run(new DragRecognizer(), press(0, 0, 1, 3, 0));
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(released[2].gesture.state, Gesture::ENDED);
    // The closing gesture carries the position of the release, so movement in the last frame is
    // not lost.
    EXPECT_FLOAT_EQ(released[2].gesture.current[0].x, 3.0f);
}

// Two fingers 100 px apart moving by the given steps each frame.
std::vector<InputSnapshot> twoFingers(float d0x, float d0y, float d1x, float d1y, int frames) {
    std::vector<InputSnapshot> out{
            frame({{0, 200, 200, P::POINTER_DOWN}, {1, 300, 200, P::POINTER_DOWN}})};
    // Positions are computed from the start point, not added up, so rounding does not accumulate.
    // The result has frames + 1 snapshots, counting the press.
    for (int i = 1; i <= frames; ++i) {
        out.push_back(frame({{0, 200 + d0x * i, 200 + d0y * i, P::POINTER_MOVED},
                             {1, 300 + d1x * i, 200 + d1y * i, P::POINTER_MOVED}}));
    }
    return out;
}

TEST(TwoFingerGestureRecognizerTest, PansInEveryDirection) {
    for (int k = 0; k < 8; ++k) {
        // Eight directions, 45 degrees apart, at 5 px a frame. The second finger's extra 0.3 px is
        // at right angles to the movement: for k = 0 the steps are (5, 0) and (5, -0.3), about 3.4
        // degrees apart, close enough to count as one direction.
        const float a = float(k) * std::numbers::pi_v<float> / 4.0f;
        const float dx = 5.0f * std::cos(a);
        const float dy = 5.0f * std::sin(a);
        SCOPED_TRACE(k * 45);
        // A small spread keeps the two fingers' directions a little apart, as real fingers are.
        const auto published =
                run(new TwoFingerGestureRecognizer(),
                    twoFingers(dx, dy, dx + 0.3f * std::sin(a), dy - 0.3f * std::cos(a), 8));
        ASSERT_FALSE(published.empty());
        EXPECT_EQ(published[0].gesture.type, Gesture::TWO_FINGER_PAN);
        // Frame 1 is the skipped sample, frames 2-4 vote, frame 5 decides.
        EXPECT_EQ(published[0].frame, 5);
    }
}

TEST(TwoFingerGestureRecognizerTest, PinchAndOneFingerVoteOtherAndClaimThePointers) {
    // The fingers move straight apart, so their directions differ by half a turn and cannot be a
    // pan.
    const auto pinch = run(new TwoFingerGestureRecognizer(), twoFingers(-5, 0, 5, 0, 8));
    ASSERT_FALSE(pinch.empty());
    EXPECT_EQ(pinch[0].gesture.type, Gesture::TWO_FINGER);
    // The first finger rests while the second moves; one moving finger is not enough for a pan.
    const auto oneFinger = run(new TwoFingerGestureRecognizer(), twoFingers(0, 0, 5, 5, 8));
    ASSERT_FALSE(oneFinger.empty());
    EXPECT_EQ(oneFinger[0].gesture.type, Gesture::TWO_FINGER);

    // Once decided, the two-finger recognizer is fed alone: the drag recognizer listed after
    // it sees nothing until every pointer is up.
    FakeScreen screen;
    auto frames = twoFingers(5, 0, 5, 0, 8);
    // Index 9, one past the nine two-finger snapshots. A drag may begin here, which is why the
    // count below takes only frames under 9.
    frames.push_back(frame({{0, 0, 0, P::POINTER_DOWN}}));
    const auto mixed =
            run({new TwoFingerGestureRecognizer(), new DragRecognizer()}, frames, 0.016f, screen);
    int drags = 0;
    for (const auto& p : mixed) drags += p.gesture.type == Gesture::DRAG && p.frame < 9;
    EXPECT_EQ(drags, 0);
}

TEST(TwoFingerGestureRecognizerTest, WrapsAngleDifferencesByOneTurn) {
    const float pi = std::numbers::pi_v<float>;
    // The difference of two angles can come close to a full turn although the directions nearly
    // agree: 2π - 0.1 stands for -0.1. A small difference such as 0.5 must pass unchanged.
    EXPECT_NEAR(TwoFingerGestureRecognizer::wrapAngle(2.0f * pi - 0.1f), -0.1f, 1e-5f);
    EXPECT_NEAR(TwoFingerGestureRecognizer::wrapAngle(-2.0f * pi + 0.1f), 0.1f, 1e-5f);
    EXPECT_NEAR(TwoFingerGestureRecognizer::wrapAngle(0.5f), 0.5f, 1e-6f);
}

// Gesture receivers and event listeners tell recognizers and payloads apart by these codes.
TEST(GestureTypeCodesTest, RecognizersAndParcelsReportTheirCodes) {
    const GestureRecognizer base;
    const DragRecognizer drag;
    const TapRecognizer tap;
    const LongPressRecognizer press;
    const TwoFingerGestureRecognizer twoFinger;
    const std::pair<const GestureRecognizer*, std::uint16_t> rows[] = {
            {&base, 0}, {&drag, 1}, {&tap, 2}, {&press, 4}, {&twoFinger, 6}};
    // The codes are read through the base type, as code does that holds only a GestureRecognizer
    // pointer. They are not consecutive, so they cannot serve as list positions.
    for (auto [recognizer, code] : rows) EXPECT_EQ(recognizer->getType(), code);

    const Parcel plain;
    EXPECT_EQ(plain.getKind(), 0u);
    EXPECT_EQ(plain.getData(), nullptr);
    const ParcelTemplate<filament::math::double3> point({1.0, 2.0, 3.0});
    // Through the base reference the payload is an untyped pointer. The kind, 16 for a double3, is
    // what tells a reader which type to cast it to.
    const Parcel& parcel = point;
    EXPECT_EQ(parcel.getKind(), 16u);
    ASSERT_NE(parcel.getData(), nullptr);
    EXPECT_EQ(static_cast<const filament::math::double3*>(parcel.getData())->y, 2.0);
}

struct CountingReceiver : GestureReceiver {
    bool consume = false;
    std::vector<std::uint16_t> seen;
    bool onGesture(InputHandler&, GestureHandler&, Gesture& g) override {
        seen.push_back(g.type);
        // The gesture arrives by reference, so the mark stays on the handler's own copy and is
        // seen when the next receiver's turn comes.
        if (consume) g.consumed = 1;
        return true;
    }
};

TEST(GestureHandlerTest, UnfocusedResetsAndConsumedGesturesAreSkipped) {
    FakeScreen screen;
    GestureHandler handler;
    // The plain pointer is kept only to look at the flags; the handler owns the recognizer, so it
    // is valid as long as the handler lives.
    auto* drag = new DragRecognizer();
    handler.addRecognizer(drag);
    EXPECT_TRUE(handler.onInput(screen, frame({{0, 1, 1, P::POINTER_DOWN}}), 0.016f));
    ASSERT_EQ(handler.getGestures().size(), 1u);
    EXPECT_TRUE(drag->getFlags() & GestureRecognizer::FLAG_TRACKING);

    CountingReceiver first;
    first.consume = true;
    CountingReceiver second;
    EXPECT_TRUE(handler.dispatchTo(screen, first));
    // The second receiver would also return true if called, so false here means that the consumed
    // gesture never reached it.
    EXPECT_FALSE(handler.dispatchTo(screen, second));
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_TRUE(second.seen.empty());

    screen.setFlags(0);
    // Losing focus in mid-press makes onInput() return false, drops the gestures of the previous
    // frame and clears the recognizer's flags, although the finger is still down.
    EXPECT_FALSE(handler.onInput(screen, frame({{0, 1, 1, P::POINTER_HELD}}), 0.016f));
    EXPECT_TRUE(handler.getGestures().empty());
    EXPECT_EQ(drag->getFlags(), 0);
}

TEST(GestureLockTest, RulesEngageReleaseAndToggle) {
    FakeScreen screen;
    GestureHandler handler;
    GestureLock lock;
    lock.addRule(Gesture::TAP, GestureLock::RULE_LOCK);
    lock.addRule(Gesture::MULTIPLE_TAP, GestureLock::RULE_UNLOCK);
    Gesture tap;
    tap.type = Gesture::TAP;
    Gesture doubleTap;
    doubleTap.type = Gesture::MULTIPLE_TAP;
    Gesture drag;
    drag.type = Gesture::DRAG;
    // The result tells whether the lock changed state. An unlock rule on an open lock, a lock rule
    // on a closed one and a gesture without a rule all give false.
    EXPECT_FALSE(lock.onGesture(screen, handler, doubleTap));
    EXPECT_TRUE(lock.onGesture(screen, handler, tap));
    EXPECT_TRUE(lock.isLocked());
    EXPECT_FALSE(lock.onGesture(screen, handler, tap));
    EXPECT_FALSE(lock.onGesture(screen, handler, drag));
    EXPECT_TRUE(lock.onGesture(screen, handler, doubleTap));
    EXPECT_FALSE(lock.isLocked());

    // With both bits set, the gesture toggles: the first drag closes the open lock, the second
    // opens it again.
    lock.addRule(Gesture::DRAG, GestureLock::RULE_LOCK | GestureLock::RULE_UNLOCK);
    EXPECT_EQ(lock.getRule(Gesture::DRAG), 3);
    EXPECT_TRUE(lock.onGesture(screen, handler, drag));
    EXPECT_TRUE(lock.onGesture(screen, handler, drag));
    EXPECT_FALSE(lock.isLocked());
}

} // namespace
