#pragma once

#include <imgui.h>

namespace Tarn::Studio::Testing {

/// A Dear ImGui context with no platform window, current while the object lives: a display of
/// the given size, 60 frames a second, no layout file, the default font atlas built.
class HeadlessImGui {
public:
    explicit HeadlessImGui(ImVec2 display) : mContext(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(mContext); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

private:
    ImGuiContext* mContext;
};

} // namespace Tarn::Studio::Testing
