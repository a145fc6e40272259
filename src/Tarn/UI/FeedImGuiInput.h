#pragma once

#include <cstdint>

struct ImGuiIO;

namespace Tarn {
struct InputSnapshot;
}

namespace Tarn::UI {

/**
 * Hands a window's input snapshot to a Dear ImGui context: the pointer position in the UI's
 * units of a screen whose viewport starts at (left, bottom) and is `height` pixels high at the
 * screen scale, the mouse buttons and modifiers of the button mask, whole wheel steps, the
 * snapshot's text, and each key that is down (went down or is held) under its key code.
 */
void FeedImGuiInput(ImGuiIO& io, const InputSnapshot& snapshot, float left, float bottom,
                    float height, float scale);

/// The press time of the last click of each mouse button handed to one Dear ImGui context.
struct ImGuiClickTimes {
    std::uint32_t lastPress[3] = {0, 0, 0};
};

/**
 * Lets the presses' own times decide double clicks. A button that goes down in the frame about
 * to begin, with a known press time, has the context's record of its last click put as far back
 * as the time between the two presses: two presses that arrived together and reach the UI frames
 * apart (each change of a button waits for a frame of its own, and a loaded frame is long) are
 * still a double click, and two presses far apart are none however short the frames. Call after
 * the frame's io.DeltaTime is set, right before NewFrame.
 */
void TimeImGuiClicks(ImGuiIO& io, const InputSnapshot& snapshot, ImGuiClickTimes& times);

} // namespace Tarn::UI
