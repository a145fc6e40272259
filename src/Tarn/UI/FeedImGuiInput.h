#pragma once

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

} // namespace Tarn::UI
