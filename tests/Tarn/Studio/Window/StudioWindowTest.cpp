/*
 * Feeds hand-built SDL events to the batch translation and compares what comes back: input
 * entries, window state flags, dropped paths and the number of events consumed. No window is
 * opened; sizes, held buttons, earlier flags and a pending queue go in through
 * WindowEventBatchInput, and the caller carries state from one batch to the next. The text input
 * controller is one shared object, so Text() resets it before it is handed over. The main loop
 * tests drive the idle throttle with elapsed seconds passed in by hand, so their results depend on
 * no clock.
 */
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Studio/Window/TextInputController.h"
#include "Tarn/Studio/Window/Window.h"
#include "Tarn/Studio/Window/WindowEventHandlerStudio.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Tarn::InputManager;
using namespace Tarn::Studio;

namespace {

/// One input entry flattened for comparison.
struct Entry {
    // The meaning of a, b and c depends on kind: code and action for a key, position and phase for
    // a pointer, scroll amounts for the wheel, and just the mask in c for presses and releases.
    int kind;
    float a;
    float b;
    int c;
    bool operator==(const Entry&) const = default;
};

// Reduces the tagged events to plain values so that a whole batch can be compared with one ==.
// Only the member that belongs to the event's kind is read, and fields a kind doesn't use are 0,
// so the expected rows can be written out in full.
std::vector<Entry> Flatten(const std::vector<InputManager::Event>& events) {
    std::vector<Entry> out;
    for (const auto& e : events) {
        switch (e.kind) {
        case InputManager::EVENT_KEY:
            out.push_back({1, float(e.key.code), float(e.key.action), 0});
            break;
        case InputManager::EVENT_POINTER:
            out.push_back({3, e.pointer.x, e.pointer.y, e.pointer.phase});
            break;
        case InputManager::EVENT_WHEEL: out.push_back({4, e.position.x, e.position.y, 0}); break;
        case InputManager::EVENT_PRESSED: out.push_back({6, 0, 0, e.mask}); break;
        case InputManager::EVENT_RELEASED: out.push_back({7, 0, 0, e.mask}); break;
        // An unlisted kind still yields an entry, so an unexpected event makes the comparison fail
        // instead of vanishing.
        default: out.push_back({e.kind, 0, 0, 0}); break;
        }
    }
    return out;
}

// Sets the scancode but leaves the key symbol 0, so the translation has to work from the physical
// key. Modifiers travel in mod, as SDL reports them with each key event.
SDL_Event KeyEvent(bool down, SDL_Scancode code, std::uint16_t mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
}
// x and y are window coordinates with the origin at the top left, as SDL delivers them; the flip
// to a bottom origin is part of what is tested.
SDL_Event Button(bool down, std::uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
// The button state inside the motion event stays 0. Whether a drag is under way must therefore
// come from heldButtons and from the presses and releases earlier in the batch.
SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event WindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    return e;
}
// SDL declares the field as a non-const pointer, hence the cast. Callers here pass string
// literals, so the receiver must neither write to the path nor free it.
SDL_Event Drop(const char* path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = const_cast<char*>(path);
    return e;
}

// Window size and drawable size are separate because they differ on high-density displays; their
// ratio scales pointer positions. held is the button mask from before the first event of the
// batch.
WindowEventBatchInput Sizes(float w, float h, float dw, float dh, std::uint16_t held = 0) {
    WindowEventBatchInput in;
    in.windowWidth = w;
    in.windowHeight = h;
    in.drawableWidth = dw;
    in.drawableHeight = dh;
    in.heldButtons = held;
    return in;
}

// The switch is replaced with an empty function before the reset, so toggling text input has no
// effect outside the test. Each call wipes the shared controller: a test that prepares its state
// must keep the reference rather than call this again.
TextInputController& Text() {
    TextInputController& text = TextInputController::Get();
    text.textInputSwitch = [](bool) {};
    text.reset();
    return text;
}

} // namespace

TEST(StudioWindowEvents, TranslationTable) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        // Buttons already down when the batch starts: 0x1 left, 0x2 right, 0x4 middle.
        std::uint16_t held;
        std::vector<Entry> expected;
    };
    // With a window of 1280x720 and a drawable of 2560x1440, the point (10, 20) becomes x = 10 * 2
    // = 20 and y = (720 - 20) * 2 = 1400. Pointer phases are 1 for begin, 3 for move and 4 for
    // end; a begin needs no button held before, an end needs none left. A key gives three entries:
    // the modifier bits released, those pressed, then the key with action 1 for down or 3 for up.
    const std::vector<Case> cases = {
            {"motion without a button pushes nothing", {Motion(10, 20)}, 0, {}},
            {"left press begins, motion moves, release ends",
             {Button(true, SDL_BUTTON_LEFT, 10, 20), Motion(12, 20)},
             0,
             {{6, 0, 0, 0x1}, {3, 20, 1400, 1}, {3, 24, 1400, 3}}},
            {"motion while held",
             {Motion(12, 20), Button(false, SDL_BUTTON_LEFT, 12, 20)},
             0x1,
             {{3, 24, 1400, 3}, {7, 0, 0, 0x1}, {3, 24, 1400, 4}}},
            {"right press while the left is held: mask only",
             {Button(true, SDL_BUTTON_RIGHT, 1, 1)},
             0x1,
             {{6, 0, 0, 0x2}}},
            {"left release while the right is held: mask only",
             {Button(false, SDL_BUTTON_LEFT, 1, 1)},
             0x3,
             {{7, 0, 0, 0x1}}},
            {"middle button bit",
             {Button(true, SDL_BUTTON_MIDDLE, 0, 720)},
             0,
             {{6, 0, 0, 0x4}, {3, 0, 0, 1}}},
            {"other buttons have no bit and no phase",
             {Button(true, SDL_BUTTON_X1, 0, 0)},
             0,
             {{6, 0, 0, 0}}},
            {"ctrl+shift+a",
             {KeyEvent(true, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LSHIFT)},
             0,
             {{7, 0, 0, 0x1FF8 & ~0x2A8}, {6, 0, 0, 0x2A8}, {1, 4, 1, 0}}},
            {"alt and gui release",
             {KeyEvent(false, SDL_SCANCODE_F1, KMOD_RALT | KMOD_LGUI)},
             0,
             {{7, 0, 0, 0x1FF8 & ~0x510}, {6, 0, 0, 0x510}, {1, 58, 3, 0}}},
            {"wheel",
             {[] {
                 // Scroll amounts pass through with their signs, neither scaled by the drawable
                 // ratio of 2 nor flipped like positions.
                 SDL_Event e{};
                 e.type = SDL_MOUSEWHEEL;
                 e.wheel.x = -1;
                 e.wheel.y = 2;
                 return e;
             }()},
             0,
             {{4, -1, 2, 0}}},
    };
    for (const Case& c : cases) {
        const auto result = TranslateWindowEvents(c.events.data(), c.events.size(),
                                                  Sizes(1280, 720, 2560, 1440, c.held), Text());
        EXPECT_EQ(Flatten(result.entries), c.expected) << c.name;
    }
}

// In the second conversion the ratio is 1250 / 1000 = 1.25, so x is 100 * 1.25 = 125. The top
// edge, y = 0, maps to the full drawable height: (800 - 0) * 1.25 = 1000.
TEST(StudioWindowEvents, FractionalDrawableRatio) {
    float x = 0, y = 0;
    WindowToDrawable(Sizes(1280, 720, 2560, 1440), 10, 20, x, y);
    EXPECT_EQ(x, 20.0f);
    EXPECT_EQ(y, 1400.0f);
    // A scale of 1.25 must not be rounded down to 1.
    WindowToDrawable(Sizes(1000, 800, 1250, 1000), 100, 0, x, y);
    EXPECT_EQ(x, 125.0f);
    EXPECT_EQ(y, 1000.0f);
}

TEST(StudioWindowEvents, CloseDropsTheRestAndDropsKeepOrder) {
    const std::vector<SDL_Event> drops = {Drop("/a/one"), Drop("/b/two"), Drop("/c/three")};
    auto result = TranslateWindowEvents(drops.data(), drops.size(), Sizes(1, 1, 1, 1), Text());
    EXPECT_EQ(result.droppedPaths, (std::vector<std::string>{"/a/one", "/b/two", "/c/three"}));
    EXPECT_TRUE(result.stateFlags & Tarn::Studio::Window::STATE_FILES_DROPPED);
    EXPECT_FALSE(result.closeRequested);

    // The key before the close request must survive, while the path and the key after it must
    // leave no trace in the result.
    const std::vector<SDL_Event> closing = {KeyEvent(true, SDL_SCANCODE_B),
                                            WindowEvent(SDL_WINDOWEVENT_CLOSE), Drop("/late"),
                                            KeyEvent(true, SDL_SCANCODE_C)};
    result = TranslateWindowEvents(closing.data(), closing.size(), Sizes(1, 1, 1, 1), Text());
    EXPECT_TRUE(result.closeRequested);
    EXPECT_TRUE(result.droppedPaths.empty());
    // An assertion that stops the test, because the next line indexes the third entry.
    ASSERT_EQ(result.entries.size(), 3u); // the modifier masks, then the key
    EXPECT_EQ(result.entries[2].key.code, 5);
}

TEST(StudioWindowEvents, WindowStateFlags) {
    const std::vector<SDL_Event> events = {WindowEvent(SDL_WINDOWEVENT_SHOWN),
                                           WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)};
    auto result = TranslateWindowEvents(events.data(), events.size(), Sizes(1, 1, 1, 1), Text());
    EXPECT_EQ(result.stateFlags,
              Tarn::Studio::Window::STATE_SHOWN | Tarn::Studio::Window::STATE_FOCUSED);
    const std::vector<SDL_Event> hide = {WindowEvent(SDL_WINDOWEVENT_HIDDEN)};
    WindowEventBatchInput in = Sizes(1, 1, 1, 1);
    // Flags persist only if the caller feeds the last result back in. Hiding then clears the shown
    // bit and leaves the focused bit alone.
    in.stateFlags = result.stateFlags;
    result = TranslateWindowEvents(hide.data(), hide.size(), in, Text());
    EXPECT_EQ(result.stateFlags, Tarn::Studio::Window::STATE_FOCUSED);
}

// Probes both sides of the gaps in the accepted scancodes. An accepted code maps to itself and the
// others to 0: 115 stays 115, 116 gives 0, and 117 stays 117.
TEST(StudioWindowEvents, ScancodeRanges) {
    const std::pair<int, int> cases[] = {{3, 0},   {4, 4},     {115, 115}, {116, 0},   {117, 117},
                                         {130, 0}, {133, 133}, {165, 0},   {176, 176}, {221, 221},
                                         {222, 0}, {224, 224}, {230, 230}, {231, 231}, {232, 0}};
    for (auto [in, out] : cases) EXPECT_EQ(TranslateScancode(in), out) << in;
}

TEST(StudioWindowEvents, KeysDuringCompositionAreDropped) {
    TextInputController& text = Text();
    // A bound field and a composition of length 1 are set by hand to stand for a composition in
    // progress, so no text events are needed.
    text.boundField = 42;
    text.compositionStart = 0;
    text.compositionLength = 1;
    const std::vector<SDL_Event> events = {KeyEvent(true, SDL_SCANCODE_A),
                                           KeyEvent(false, SDL_SCANCODE_A)};
    auto result = TranslateWindowEvents(events.data(), events.size(), Sizes(1, 1, 1, 1), text);
    EXPECT_TRUE(result.entries.empty());
    text.reset();
    result = TranslateWindowEvents(events.data(), events.size(), Sizes(1, 1, 1, 1), text);
    // Two key events with three entries each, the two modifier masks and the key, make 6. The same
    // events gave none while composing, so the reset alone made the difference.
    EXPECT_EQ(result.entries.size(), 6u);
}

SDL_Event TextInput(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer holds; strncpy adds no terminator when it cuts
    // a long text, and the zeroed event supplies it.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

// Keys and clicks leave as entries, while text goes to the controller, so their order is kept by
// ending the batch early. consumed tells the caller how many events were taken; the remainder
// belongs to a later batch. With Backspace down, Backspace up, C down and then the text, consumed
// is 3: the text must wait until the Backspace has been seen. A letter's own key press does not
// hold its text back.
TEST(StudioWindowEvents, TextWaitsUntilTheKeysAndClicksBeforeItAreSeen) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        bool queuePending;
        std::size_t consumed;
    };
    const std::vector<Case> cases = {
            {"a key and its text",
             {KeyEvent(true, SDL_SCANCODE_A), TextInput("a"), KeyEvent(false, SDL_SCANCODE_A)},
             false,
             3},
            {"shift does not count",
             {KeyEvent(true, SDL_SCANCODE_LSHIFT), KeyEvent(true, SDL_SCANCODE_A), TextInput("A")},
             false,
             3},
            {"letters typed one after the other",
             {KeyEvent(true, SDL_SCANCODE_A), TextInput("a"), KeyEvent(false, SDL_SCANCODE_A),
              KeyEvent(true, SDL_SCANCODE_B), TextInput("b"), KeyEvent(false, SDL_SCANCODE_B)},
             false,
             6},
            {"text after Backspace waits",
             {KeyEvent(true, SDL_SCANCODE_BACKSPACE), KeyEvent(false, SDL_SCANCODE_BACKSPACE),
              KeyEvent(true, SDL_SCANCODE_C), TextInput("c")},
             false,
             3},
            {"a key after typed text waits",
             {KeyEvent(true, SDL_SCANCODE_S), TextInput("s"), KeyEvent(false, SDL_SCANCODE_S),
              KeyEvent(true, SDL_SCANCODE_RETURN), KeyEvent(false, SDL_SCANCODE_RETURN)},
             false,
             3},
            {"text after a click waits",
             {Button(true, SDL_BUTTON_LEFT, 5, 5), Button(false, SDL_BUTTON_LEFT, 5, 5),
              TextInput("x")},
             false,
             2},
            {"text behind input the queue still holds waits",
             {TextInput("x"), KeyEvent(false, SDL_SCANCODE_X)},
             true,
             0},
    };
    for (const Case& c : cases) {
        WindowEventBatchInput in = Sizes(1, 1, 1, 1);
        // True means input from an earlier batch is still unread, so text at the very front has to
        // wait too and nothing is consumed.
        in.queuePending = c.queuePending;
        const auto result = TranslateWindowEvents(c.events.data(), c.events.size(), in, Text());
        EXPECT_EQ(result.consumed, c.consumed) << c.name;
    }
}

// Periods are cut to whole microseconds: 1,000,000 / 60 is 16666.67, which becomes 16666
// microseconds or 16666000 ns. In the same way 144 frames a second give 6944000 ns.
TEST(StudioMainLoop, FramePeriods) {
    EXPECT_EQ(FramePeriodNanoseconds(60.0f), 16666000);
    EXPECT_EQ(FramePeriodNanoseconds(30.0f), 33333000);
    EXPECT_EQ(FramePeriodNanoseconds(144.0f), 6944000);
}

TEST(StudioMainLoop, IdleThrottleSlowsDownAndRecovers) {
    IdleFrameThrottle throttle;
    std::array<int, 6> values{};
    // Any nonzero value will do: the first check must find a difference from the zeros the
    // throttle starts with.
    values[0] = 7;
    // Captures the array by reference, so later edits to values are what the throttle sees at its
    // next check.
    auto read = [&] { return values; };
    int reads = 0;
    auto counted = [&] {
        ++reads;
        return values;
    };
    // The first call checks at once (one second accumulated) and sees the change from 0.
    EXPECT_FALSE(throttle.shouldSkip(0.0, true, read));
    EXPECT_EQ(throttle.checkRate, 60.0);

    // Unchanged checks: 30 a second for nine, 15 until the 59th, then 5.
    std::vector<double> rates;
    // A full second per call exceeds even the slowest period of 0.2 s, so each of the 61 calls
    // performs a check, which the read count confirms.
    for (int i = 0; i < 61; ++i) {
        EXPECT_TRUE(throttle.shouldSkip(1.0, true, counted));
        rates.push_back(throttle.checkRate);
    }
    EXPECT_EQ(reads, 61);
    EXPECT_EQ(rates[0], 30.0);
    EXPECT_EQ(rates[8], 30.0);
    EXPECT_EQ(rates[9], 15.0);
    EXPECT_EQ(rates[58], 15.0);
    EXPECT_EQ(rates[59], 5.0);

    // Between checks nothing is read: at 5 checks a second, 0.1 s is not enough. The main loop
    // may wait for an event until the next check is due, about 0.1 s later.
    reads = 0;
    EXPECT_TRUE(throttle.shouldSkip(0.1, true, counted));
    EXPECT_EQ(reads, 0);
    // Five checks a second means 0.2 s between them; 0.1 s has passed and a millisecond is taken
    // off, leaving 0.099. This also shows that the time left over from the earlier one-second
    // steps was discarded by the check.
    EXPECT_NEAR(throttle.secondsUntilCheck(), 0.099, 1e-9);

    // One change brings the rate back to 60 at once.
    values[5] = 1;
    // The skipped 0.1 s still counts: with 0.2 s more the total is 0.3 s, past the 0.2 s period,
    // so the values are read and the change in the last slot is found.
    EXPECT_FALSE(throttle.shouldSkip(0.2, true, read));
    EXPECT_EQ(throttle.checkRate, 60.0);
    EXPECT_NEAR(throttle.secondsUntilCheck(), 1.0 / 60.0 - 0.001, 1e-9);
    EXPECT_EQ(throttle.unchangedChecks, 0);

    // Hidden: 5 whatever changes.
    values[2] = 3;
    // The change still gets its frame, since the call returns false; only the return to 60 checks
    // is withheld while the window is not visible.
    EXPECT_FALSE(throttle.shouldSkip(1.0, false, read));
    EXPECT_EQ(throttle.checkRate, 5.0);
}

TEST(StudioMainLoop, FramesAfterInputAreCheckedAtOnce) {
    // Idle long enough to check 5 times a second; then a key: its frame and the next two are
    // checked at once, so that what the key changes shows without waiting for a slow check.
    IdleFrameThrottle throttle;
    std::array<int, 6> values{};
    auto read = [&] { return values; };
    // More than the 60 unchanged checks needed to reach the slowest rate. The values are all 0
    // here, so not even the first check sees a change.
    for (int i = 0; i < 70; ++i) throttle.shouldSkip(1.0, true, read);
    ASSERT_EQ(throttle.checkRate, 5.0);
    // The fourth argument reports input. At 0.016 s a check would normally not be due, and the
    // frame is still skipped because input forces a check, not a drawing.
    EXPECT_TRUE(throttle.shouldSkip(0.016, true, read, true)); // nothing changed yet
    EXPECT_EQ(throttle.secondsUntilCheck(), 0.0); // the next frames come without a wait
    values[4] = 9;                                // the next frame shows the change
    EXPECT_FALSE(throttle.shouldSkip(0.016, true, read));
    // Once the change has been drawn, equal values are skipped again, whether or not a frame after
    // input is still being checked.
    EXPECT_TRUE(throttle.shouldSkip(0.016, true, read));
    EXPECT_TRUE(throttle.shouldSkip(0.016, true, read));
}

TEST(StudioMainLoop, AnUncoveredWindowIsDrawnAgainAtOnce) {
    // Idle and checked 5 times a second; a window moved off this one leaves its pixels behind:
    // the next frame is drawn although nothing changed, and the idle rate stays.
    IdleFrameThrottle throttle;
    std::array<int, 6> values{};
    auto read = [&] { return values; };
    for (int i = 0; i < 70; ++i) throttle.shouldSkip(1.0, true, read);
    ASSERT_EQ(throttle.checkRate, 5.0);
    // The fifth argument asks for a redraw regardless of the values. It does not count as a
    // change, so the rate stays at 5, and it holds for this call alone: the next one skips again.
    EXPECT_FALSE(throttle.shouldSkip(0.016, true, read, false, true));
    EXPECT_EQ(throttle.checkRate, 5.0);
    EXPECT_TRUE(throttle.shouldSkip(0.016, true, read));
}
