#include "Tarn/Core/InputHandler.h"
#include "Tarn/Core/InputManager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

using Tarn::InputHandler;
using Tarn::InputManager;
using Tarn::InputSnapshot;

namespace {

constexpr std::uint8_t kDown = InputManager::PHASE_DOWN;
constexpr std::uint8_t kMoved = InputManager::PHASE_MOVED;
constexpr std::uint8_t kUp = InputManager::PHASE_UP;

class RecordingHandler : public InputHandler {
public:
    RecordingHandler(std::vector<std::string>& log, std::string name, bool result = true,
                     std::uint32_t flags = 0)
        : mLog(log), mName(std::move(name)), mResult(result), mFlags(flags) {}
    bool containsPoint(float, float) override { return true; }
    bool handleInput(const InputSnapshot& snapshot, float dt, std::uint32_t incoming) override {
        mLog.push_back(mName + ":" + std::to_string(incoming));
        lastButtons = snapshot.buttons;
        lastDt = dt;
        mInputFlags = mFlags;
        return mResult;
    }
    std::uint16_t lastButtons = 0;
    float lastDt = 0.0f;
    void setReported(std::uint32_t flags) { mFlags = flags; }

private:
    std::vector<std::string>& mLog;
    std::string mName;
    bool mResult;
    std::uint32_t mFlags;
};

} // namespace

TEST(InputManager, FreshSnapshotHasNoPointerPosition) {
    InputManager queue;
    EXPECT_EQ(queue.update().pointerX, -FLT_MAX);
    EXPECT_EQ(queue.getSnapshot().pointerY, -FLT_MAX);
    queue.pushPointerPosition(3.0f, 4.0f);
    queue.pushPointerPosition(5.0f, 6.0f);
    const InputSnapshot& s = queue.update();
    EXPECT_EQ(s.pointerX, 5.0f);
    EXPECT_EQ(s.pointerY, 6.0f);
    // The position stays while nothing new comes.
    EXPECT_EQ(queue.update().pointerX, 5.0f);
}

TEST(InputManager, PointerDownAndUpInOneFrameSpreadOverTwoFrames) {
    InputManager queue;
    queue.pushPointer(0, 10.0f, 20.0f, kDown);
    queue.pushPointer(0, 11.0f, 21.0f, kUp);
    const InputSnapshot& first = queue.update();
    EXPECT_EQ(first.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_DOWN);
    EXPECT_EQ(first.pointers[0].x, 10.0f);
    EXPECT_EQ(first.frameEvents, InputSnapshot::FIRST_POINTER_DOWN);

    const InputSnapshot& second = queue.update();
    EXPECT_EQ(second.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_UP);
    EXPECT_EQ(second.pointers[0].x, 11.0f);
    EXPECT_EQ(second.frameEvents, InputSnapshot::LAST_POINTER_UP);

    const InputSnapshot& third = queue.update();
    EXPECT_EQ(third.pointers[0].state, 0);
    EXPECT_EQ(third.frameEvents, 0u);
}

TEST(InputManager, PointerMovesCollapseAndAMoveAfterADownWaits) {
    InputManager queue;
    queue.pushPointer(0, 1.0f, 1.0f, kDown);
    queue.pushPointer(0, 2.0f, 2.0f, kMoved); // waits: the slot went down in this frame
    queue.pushWheel(1.0f, 0.0f);              // waits behind it
    const InputSnapshot& first = queue.update();
    EXPECT_EQ(first.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_DOWN);
    EXPECT_EQ(first.wheelX, 0.0f);

    queue.pushPointer(0, 3.0f, 3.0f, kMoved);
    queue.pushPointer(0, 4.0f, 4.0f, kMoved);
    const InputSnapshot& second = queue.update();
    // The carried-over move and wheel come first; the later moves collapse into the last one.
    EXPECT_EQ(second.pointers[0].state,
              InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_MOVED);
    EXPECT_EQ(second.pointers[0].x, 4.0f);
    EXPECT_EQ(second.wheelX, 1.0f);

    const InputSnapshot& third = queue.update();
    EXPECT_EQ(third.pointers[0].state, InputSnapshot::POINTER_HELD);
    EXPECT_EQ(third.wheelX, 0.0f);

    // A move never turns a pointer that is held back into "went down"; a second pointer going
    // down reports no first-pointer event.
    queue.pushPointer(1, 9.0f, 9.0f, kDown);
    const InputSnapshot& fourth = queue.update();
    EXPECT_EQ(fourth.pointers[1].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_DOWN);
    EXPECT_EQ(fourth.frameEvents, 0u);
    // Ups of a non-last pointer do not report the last-pointer event.
    queue.pushPointer(0, 9.0f, 9.0f, kUp);
    EXPECT_EQ(queue.update().frameEvents, 0u);
}

TEST(InputManager, KeysOverFrames) {
    InputManager queue;
    // Pressed and released within one frame: seen down in this frame, up in the next, and the
    // slot is free in the one after.
    queue.pushKey(30, InputManager::KEY_ACTION_DOWN);
    queue.pushKey(30, InputManager::KEY_ACTION_UP);
    EXPECT_EQ(queue.update().keys[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_DOWN);
    EXPECT_EQ(queue.update().keys[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_UP);
    EXPECT_EQ(queue.update().keys[0].state, 0);

    // Held over frames: 0x11, 2, 2, then 0x13 in the frame of the release.
    queue.pushKey(44, InputManager::KEY_ACTION_DOWN);
    EXPECT_EQ(queue.update().keys[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_DOWN);
    EXPECT_EQ(queue.update().keys[0].state, 2);
    queue.pushKey(44, InputManager::KEY_ACTION_DOWN); // a repeat does not lower the state
    EXPECT_EQ(queue.update().keys[0].state, 2);
    queue.pushKey(44, InputManager::KEY_ACTION_UP);
    queue.pushKey(44, InputManager::KEY_ACTION_DOWN); // changed already: waits
    const InputSnapshot& released = queue.update();
    EXPECT_EQ(released.keys[0].code, 44);
    EXPECT_EQ(released.keys[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_UP);
    const InputSnapshot& again = queue.update();
    EXPECT_EQ(again.keys[0].code, 44);
    EXPECT_EQ(again.keys[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_DOWN);
    // A release of a key that is not down is ignored.
    queue.pushKey(99, InputManager::KEY_ACTION_UP);
    EXPECT_EQ(queue.update().keys[1].state, 0);
}

TEST(InputManager, AKeyPressedAfterAClickOfTheSameFrameWaitsForTheNext) {
    // The button's release, Ctrl and S arrive together (a slow frame): the release is seen with
    // Ctrl, and S in the frame after, when no widget holds the click any more.
    InputManager queue;
    queue.pushPressed(InputSnapshot::BUTTON_LEFT);
    queue.update();
    queue.pushReleased(InputSnapshot::BUTTON_LEFT);
    queue.pushKey(224, InputManager::KEY_ACTION_DOWN);
    queue.pushPressed(InputSnapshot::MOD_CONTROL);
    queue.pushKey(22, InputManager::KEY_ACTION_DOWN);
    queue.pushKey(22, InputManager::KEY_ACTION_UP);
    const InputSnapshot& released = queue.update();
    EXPECT_EQ(released.buttons, InputSnapshot::MOD_CONTROL);
    EXPECT_EQ(released.keys[0].code, 224);
    EXPECT_EQ(released.keys[1].state, 0);
    const InputSnapshot& pressed = queue.update();
    EXPECT_EQ(pressed.keys[1].code, 22);
    EXPECT_EQ(pressed.keys[1].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_DOWN);
    EXPECT_EQ(queue.update().keys[1].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_UP);

    // Without a click in the frame, a key goes down at once.
    queue.update();
    queue.pushKey(22, InputManager::KEY_ACTION_DOWN);
    EXPECT_EQ(queue.update().keys[1].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_DOWN);
}

TEST(InputManager, AMouseButtonChangesOncePerFrame) {
    // A click within one frame, then a double click: every press and release is seen, in order,
    // each in a frame of its own; the pointer phases travel with them.
    InputManager queue;
    const auto press = [&] {
        queue.pushPressed(InputSnapshot::BUTTON_LEFT);
        queue.pushPointer(0, 5.0f, 5.0f, kDown);
    };
    const auto release = [&] {
        queue.pushReleased(InputSnapshot::BUTTON_LEFT);
        queue.pushPointer(0, 5.0f, 5.0f, kUp);
    };
    press();
    release();
    queue.pushWheel(0.0f, 1.0f); // behind the release, it waits with it
    const InputSnapshot& down = queue.update();
    EXPECT_EQ(down.buttons, InputSnapshot::BUTTON_LEFT);
    EXPECT_EQ(down.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_DOWN);
    EXPECT_EQ(down.wheelY, 0.0f);
    EXPECT_TRUE(queue.inputArrived());
    const InputSnapshot& up = queue.update();
    EXPECT_EQ(up.buttons, 0);
    EXPECT_EQ(up.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_UP);
    EXPECT_EQ(up.wheelY, 1.0f);
    queue.update();
    EXPECT_FALSE(queue.inputArrived());
    EXPECT_FALSE(queue.hasPending());

    press();
    release();
    press();
    release();
    std::vector<std::uint16_t> buttons;
    for (int i = 0; i < 5; ++i)
        buttons.push_back(queue.update().buttons & InputSnapshot::BUTTON_LEFT);
    EXPECT_EQ(buttons, (std::vector<std::uint16_t>{1, 0, 1, 0, 0}));

    // Different buttons and the modifier bits change together in one frame.
    queue.pushPressed(InputSnapshot::BUTTON_LEFT);
    queue.pushPressed(InputSnapshot::BUTTON_RIGHT);
    queue.pushReleased(InputSnapshot::MOD_ALL);
    queue.pushPressed(InputSnapshot::MOD_CONTROL);
    EXPECT_EQ(queue.update().buttons, InputSnapshot::BUTTON_LEFT | InputSnapshot::BUTTON_RIGHT |
                                              InputSnapshot::MOD_CONTROL);
}

TEST(InputManager, AReleaseAfterAHeldMoveWaitsForTheNextFrame) {
    // A quick drag whose moves and release arrive in one slow frame: the button is seen held
    // where the pointer went, then let go in the frame after, so a UI takes it for a drag.
    InputManager queue;
    queue.pushPressed(InputSnapshot::BUTTON_LEFT);
    queue.pushPointer(0, 90.0f, 176.0f, kDown);
    const InputSnapshot& down = queue.update();
    EXPECT_EQ(down.buttons, InputSnapshot::BUTTON_LEFT);
    EXPECT_EQ(down.pointers[0].y, 176.0f);

    for (const float y : {169.0f, 156.0f, 136.0f}) queue.pushPointer(0, 90.0f, y, kMoved);
    queue.pushReleased(InputSnapshot::BUTTON_LEFT);
    queue.pushPointer(0, 90.0f, 136.0f, kUp);
    const InputSnapshot& moved = queue.update();
    EXPECT_EQ(moved.buttons, InputSnapshot::BUTTON_LEFT);
    EXPECT_EQ(moved.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_MOVED);
    EXPECT_EQ(moved.pointers[0].y, 136.0f);
    const InputSnapshot& up = queue.update();
    EXPECT_EQ(up.buttons, 0);
    EXPECT_EQ(up.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_UP);
    EXPECT_EQ(up.frameEvents, InputSnapshot::LAST_POINTER_UP);
    EXPECT_FALSE(queue.hasPending());

    // A press and release with no move in between stay a click of two frames.
    queue.update();
    queue.pushPressed(InputSnapshot::BUTTON_LEFT);
    queue.pushPointer(0, 5.0f, 5.0f, kDown);
    queue.pushReleased(InputSnapshot::BUTTON_LEFT);
    queue.pushPointer(0, 5.0f, 5.0f, kUp);
    std::vector<std::uint16_t> buttons;
    for (int i = 0; i < 3; ++i) buttons.push_back(queue.update().buttons);
    EXPECT_EQ(buttons, (std::vector<std::uint16_t>{1, 0, 0}));
}

TEST(InputManager, SeventeenthSlotWaitsForASlotThatGoesUp) {
    for (bool keys : {true, false}) {
        SCOPED_TRACE(keys ? "keys" : "pointers");
        InputManager queue;
        const auto down = [&](int i) {
            if (keys) {
                queue.pushKey(std::uint8_t(4 + i), InputManager::KEY_ACTION_DOWN);
            } else {
                queue.pushPointer(std::uint8_t(i), float(i), 0.0f, kDown);
            }
        };
        const auto state = [&](const InputSnapshot& s, int i) {
            return keys ? s.keys[i].state : s.pointers[i].state;
        };
        for (int i = 0; i < 16; ++i) down(i);
        queue.update();
        // Slot 0 goes up in this frame: the 17th waits for it, with everything behind it.
        if (keys) {
            queue.pushKey(4, InputManager::KEY_ACTION_UP);
        } else {
            queue.pushPointer(0, 0.0f, 0.0f, kUp);
        }
        down(16);
        queue.pushPressed(0x2);
        const InputSnapshot& first = queue.update();
        EXPECT_EQ(first.buttons, 0);
        EXPECT_EQ(state(first, 0) & InputSnapshot::STATE_VALUE_MASK,
                  keys ? InputSnapshot::KEY_UP : InputSnapshot::POINTER_UP);
        const InputSnapshot& second = queue.update();
        EXPECT_EQ(second.buttons, 0x2);
        EXPECT_EQ(keys ? second.keys[0].code : second.pointers[0].id, keys ? 4 + 16 : 16);
        EXPECT_NE(state(second, 0), 0);
    }
}

TEST(InputManager, SeventeenthSlotWithEverySlotHeldIsDroppedNotBlocking) {
    InputManager queue;
    for (int i = 0; i < 16; ++i) queue.pushKey(std::uint8_t(4 + i), InputManager::KEY_ACTION_DOWN);
    queue.update();
    queue.pushKey(40, InputManager::KEY_ACTION_DOWN); // no slot will free: dropped
    queue.pushKey(4, InputManager::KEY_ACTION_UP);
    queue.pushPressed(0x4);
    const InputSnapshot& s = queue.update();
    EXPECT_EQ(s.keys[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::KEY_UP);
    EXPECT_EQ(s.buttons, 0x4);
    for (const auto& key : queue.update().keys) EXPECT_NE(key.code, 40);
}

TEST(InputManager, WheelTextAndButtonsFoldPerFrame) {
    InputManager queue;
    queue.pushWheel(1.0f, 2.0f);
    queue.pushWheel(0.5f, -1.0f);
    queue.pushText("ab");
    queue.pushText("longer than seven");
    queue.pushPressed(0x1 | 0x220);
    queue.pushReleased(0x200);
    const InputSnapshot& s = queue.update();
    EXPECT_EQ(s.wheelX, 1.5f);
    EXPECT_EQ(s.wheelY, 1.0f);
    EXPECT_STREQ(s.texts[0], "ab");
    EXPECT_STREQ(s.texts[1], "longer ");
    EXPECT_EQ(s.buttons, 0x21);
    const InputSnapshot& next = queue.update();
    EXPECT_EQ(next.wheelX, 0.0f);
    EXPECT_EQ(next.texts[0][0], '\0');
    EXPECT_EQ(next.buttons, 0x21); // buttons are held state
}

TEST(InputManager, ResetDropsPendingEventsAndState) {
    InputManager queue;
    queue.pushPointer(0, 1.0f, 1.0f, kDown);
    queue.pushPointer(0, 1.0f, 1.0f, kUp); // would be carried over
    queue.update();
    queue.pushPressed(0x4);
    queue.reset();
    const InputSnapshot& s = queue.update();
    EXPECT_EQ(s.pointers[0].state, 0);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.pointerX, -FLT_MAX);
}

TEST(InputManager, PointerAsMouseOption) {
    InputManager queue;
    queue.setOptions(InputManager::OPTION_POINTER_AS_MOUSE);
    queue.pushPointer(0, 7.0f, 8.0f, kDown);
    const InputSnapshot& down = queue.update();
    EXPECT_EQ(down.pointerX, 7.0f);
    EXPECT_EQ(down.buttons & 0x1, 0x1);
    queue.pushPointer(0, 9.0f, 8.0f, kUp);
    const InputSnapshot& up = queue.update();
    EXPECT_EQ(up.pointerX, 9.0f);
    EXPECT_EQ(up.buttons & 0x1, 0);
}

TEST(InputManager, HandlersAreServedLastFirstAndMayStopTheWalk) {
    std::vector<std::string> log;
    InputManager queue;
    RecordingHandler a(log, "A");
    RecordingHandler b(log, "B", true, InputHandler::INPUT_HOVERED);
    RecordingHandler c(log, "C", false);
    queue.addHandler(&a);
    queue.addHandler(&b);
    queue.pushPressed(0x2);
    queue.dispatch(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"B:0", "A:2"}));
    EXPECT_EQ(a.lastButtons, 0x2);
    EXPECT_EQ(a.lastDt, 0.25f);

    log.clear();
    queue.addHandler(&c);
    queue.dispatch(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"C:0"}));

    // Sorting by ascending order serves the highest order first from the next change on.
    log.clear();
    queue.removeHandler(&c);
    a.setOrder(0xFFFFFFFFu);
    b.setOrder(1);
    queue.sort();
    queue.dispatch(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"A:0", "B:0"}));
}

TEST(InputManager, FocusedHandlerIsCapturedUntilTheLastPointerGoesUp) {
    std::vector<std::string> log;
    InputManager queue;
    RecordingHandler a(log, "A");
    RecordingHandler b(log, "B", true, InputHandler::INPUT_FOCUSED);
    queue.addHandler(&a);
    queue.addHandler(&b);

    queue.pushPointer(0, 1.0f, 1.0f, kDown);
    queue.dispatch(0.0f);
    EXPECT_EQ(queue.getCapturedHandler(), &b);
    b.setReported(0);
    queue.dispatch(0.0f);
    EXPECT_EQ(queue.getCapturedHandler(), &b); // no longer focused, still captured
    queue.pushPointer(0, 1.0f, 1.0f, kUp);
    queue.dispatch(0.0f);
    EXPECT_EQ(queue.getCapturedHandler(), nullptr);
}
