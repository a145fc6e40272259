/*
 * Copies a frame's input into ImGui's IO fields, then corrects ImGui's click clock from the
 * presses' own timestamps. TimeImGuiClicks() reads the MouseDown values that FeedImGuiInput()
 * sets, so it has to run after it. The record of last presses must stay with the same ImGui
 * context from frame to frame.
 */
#include "Tarn/UI/FeedImGuiInput.h"

#include "Tarn/Core/InputSnapshot.h"

#include <imgui.h>

#include <cstring>

namespace Tarn::UI {

void FeedImGuiInput(ImGuiIO& io, const InputSnapshot& s, float left, float bottom, float height,
                    float scale) {
    if (scale <= 0.0f) scale = 1.0f;
    // The snapshot's y runs up and ImGui's runs down: with height 1080, scale 2 and bottom 0, a
    // pointerY of 1080 gives 540 - 540 = 0, the top edge.
    io.MousePos =
            ImVec2((s.pointerX - left) / scale, height / scale - (s.pointerY - bottom) / scale);
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = (s.buttons >> i) & 1;
    io.KeyCtrl = (s.buttons & InputSnapshot::MOD_CONTROL) != 0;
    io.KeyShift = (s.buttons & InputSnapshot::MOD_SHIFT) != 0;
    io.KeyAlt = (s.buttons & InputSnapshot::MOD_ALT) != 0;
    io.KeySuper = (s.buttons & InputSnapshot::MOD_SYSTEM) != 0;
    // Whole steps, whatever the size of the wheel's movement.
    if (s.wheelY != 0.0f) io.MouseWheel += s.wheelY > 0.0f ? 1.0f : -1.0f;
    if (s.wheelX != 0.0f) io.MouseWheelH += s.wheelX > 0.0f ? 1.0f : -1.0f;
    for (const auto& chunk : s.texts) {
        if (!chunk[0]) break;
        // The extra zero byte ends a chunk that fills all kTextSize bytes.
        char text[InputSnapshot::kTextSize + 1] = {};
        std::memcpy(text, chunk, InputSnapshot::kTextSize);
        io.AddInputCharactersUTF8(text);
    }
    for (const auto& key : s.keys) {
        const std::uint8_t state = key.state & InputSnapshot::STATE_VALUE_MASK;
        if (state == 0) continue;
        io.KeysDown[key.code] =
                state == InputSnapshot::KEY_DOWN || state == InputSnapshot::KEY_HELD;
    }
}

void TimeImGuiClicks(ImGuiIO& io, const InputSnapshot& s, ImGuiClickTimes& times) {
    for (int i = 0; i < 3; ++i) {
        // Down now and up in the last frame: the click ImGui sees in the coming frame.
        if (!io.MouseDown[i] || io.MouseDownDuration[i] >= 0.0f || s.pressTimes[i] == 0) continue;
        const std::uint32_t last = times.lastPress[i];
        times.lastPress[i] = s.pressTimes[i];
        if (last == 0 || last == s.pressTimes[i]) continue;
        // The unsigned difference survives a wrap of the millisecond counter: 0x100 - 0xFFFFFF00
        // is 512, or 0.512 s.
        const double interval = double(std::uint32_t(s.pressTimes[i] - last)) / 1000.0;
        // NewFrame adds DeltaTime to its clock before it compares click times, so the gap it
        // measures equals the interval.
        io.MouseClickedTime[i] = ImGui::GetTime() + double(io.DeltaTime) - interval;
    }
}

} // namespace Tarn::UI
