#pragma once

#include <imgui.h>

#include <functional>

namespace Tarn::Studio::Bench {

/// A Dear ImGui context without a platform window, current while the object lives: a display of
/// the given size, 60 frames a second, no layout file, the default font atlas built.
class BenchImGui {
public:
    explicit BenchImGui(ImVec2 display) : mContext(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~BenchImGui() { ImGui::DestroyContext(mContext); }
    BenchImGui(const BenchImGui&) = delete;
    BenchImGui& operator=(const BenchImGui&) = delete;

    /// One frame with the body inside a fixed window of the given title covering the display.
    static void Frame(const char* title, const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        body();
        ImGui::End();
        ImGui::Render();
    }

private:
    ImGuiContext* mContext;
};

} // namespace Tarn::Studio::Bench
