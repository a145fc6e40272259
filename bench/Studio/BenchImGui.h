#pragma once

#include "HeadlessImGui.h"

#include <imgui.h>

#include <functional>

namespace Tarn::Studio::Bench {

/// The tests' headless Dear ImGui context, with one-window frames for the benchmarks.
class BenchImGui : public Testing::HeadlessImGui {
public:
    using HeadlessImGui::HeadlessImGui;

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
};

} // namespace Tarn::Studio::Bench
