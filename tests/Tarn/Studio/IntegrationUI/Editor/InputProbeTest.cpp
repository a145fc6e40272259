// The input probe's count of drag frames: frames on the screen that show a view changed by the
// held pointer since the last frame on the screen, however the frames between were left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Studio/IntegrationUI/Editor/InputProbe.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using Frame = InputProbe::Frame;

// One frame of the main window: the pointer's position as the window reports it, the held
// pointer's slot as its motion events left it (none: no slot taken), the left button, whether
// the frame reached the screen, the 3-D view's change value, and the verdict expected.
struct Step {
    float pointerX;
    bool slot;
    float slotX;
    bool left;
    bool onScreen;
    int view;
    Frame expected;
};

InputSnapshot Snapshot(const Step& step) {
    InputSnapshot snapshot;
    snapshot.pointerX = step.pointerX;
    snapshot.pointerY = 404.0f;
    if (step.slot) {
        snapshot.pointers[0] = {step.slotX, 404.0f, 0, InputSnapshot::POINTER_HELD};
    }
    if (step.left) snapshot.buttons = InputSnapshot::BUTTON_LEFT;
    return snapshot;
}

constexpr Frame NOT_SHOWN = Frame::NOT_SHOWN;
constexpr Frame SHOWN = Frame::SHOWN;
constexpr Frame DRAG = Frame::DRAG;

TEST(InputProbe, CountsTheFramesOnTheScreenThatADragChanged) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
            // xdotool's moves: the window reports the new position a frame before the motion
            // event that moves the held pointer (and the camera); that frame changes nothing and
            // is skipped, the next one shows the moved view.
            {"position ahead of its motion event",
             {{540, false, 0, false, true, 1, SHOWN},
              {540, true, 540, true, true, 1, SHOWN},
              {545, true, 540, true, false, 1, NOT_SHOWN},
              {545, true, 545, true, true, 2, DRAG},
              {550, true, 545, true, false, 2, NOT_SHOWN},
              {550, true, 550, true, true, 3, DRAG},
              {550, true, 550, true, false, 3, NOT_SHOWN},
              {555, true, 555, true, true, 4, DRAG}}},
            // Moves that come with their position (XTest from one program, a frame each).
            {"position and motion together",
             {{540, true, 540, true, true, 1, SHOWN},
              {544, true, 544, true, true, 2, DRAG},
              {548, true, 548, true, true, 3, DRAG}}},
            // The press itself changed nothing on the screen: the first move is counted from
            // where the pointer went down.
            {"press left out",
             {{540, false, 0, false, true, 1, SHOWN},
              {540, true, 540, true, false, 1, NOT_SHOWN},
              {545, true, 545, true, true, 2, DRAG}}},
            // A frame the renderer dropped is not on the screen; the next one draws what it
            // would have shown, and is counted once.
            {"dropped by the renderer",
             {{540, true, 540, true, true, 1, SHOWN},
              {545, true, 545, true, false, 2, NOT_SHOWN},
              {545, true, 545, true, true, 2, DRAG},
              {545, true, 545, true, true, 2, SHOWN}}},
            // The hand held still while the view is drawn again (its full-quality picture at
            // rest): no drag frame.
            {"hand still",
             {{540, true, 540, true, true, 1, SHOWN},
              {545, true, 545, true, true, 2, DRAG},
              {545, true, 545, true, true, 3, SHOWN}}},
            // A drag that changes no view (a slider in a panel) and a pointer moved without the
            // button: frames on the screen, not drag frames.
            {"no view changed",
             {{540, true, 540, true, true, 1, SHOWN},
              {545, true, 545, true, true, 1, SHOWN},
              {550, true, 550, true, true, 1, SHOWN}}},
            {"no button",
             {{540, false, 0, false, true, 1, SHOWN},
              {545, false, 0, false, true, 2, SHOWN},
              {550, true, 550, false, true, 3, SHOWN}}},
            // Let go and pressed again elsewhere: the new drag starts where it went down.
            {"second drag",
             {{540, true, 540, true, true, 1, SHOWN},
              {560, true, 560, true, true, 2, DRAG},
              {560, false, 0, false, true, 2, SHOWN},
              {600, true, 600, true, false, 2, NOT_SHOWN},
              {600, true, 600, true, true, 3, SHOWN},
              {604, true, 604, true, true, 4, DRAG}}},
    };
    for (const Case& c : cases) {
        InputProbe probe;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            probe.takeInput(Snapshot(step));
            EXPECT_EQ(probe.takeDrawing(step.onScreen, {step.view, 0, 0, 0}), step.expected)
                    << c.name << ", frame " << i;
        }
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
