#pragma once

#include <array>

#include <gtest/gtest.h>
#include <imgui.h>

#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/// The Hierarchy window of the current project drawn in a 500 x 1400 window, clicked and dragged
/// with the pointer as a person does.
struct HierarchyFrames {
    Studio::Testing::HeadlessImGui imgui{ImVec2(500, 1400)};

    HierarchyFrames() {
        HierarchyWindow::Instance().setFilter("");
        ImGui::GetIO().MouseDoubleClickTime = 0.0f; // no double clicks from quick test clicks
    }

    void frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyShift = shift;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 1400));
        ImGui::Begin("Hierarchy###window.stage", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoSavedSettings);
        RenderHierarchyWindow();
        ImGui::End();
        ImGui::Render();
    }

    const std::array<float, 4>& rect(const Identifiable* object) {
        const std::array<float, 4>* r = HierarchyWindow::Instance().rowRect(object);
        EXPECT_NE(r, nullptr) << object->displayName();
        static const std::array<float, 4> none{};
        return r != nullptr ? *r : none;
    }
    /// A point of the row at the fraction of its height, left of the buttons.
    ImVec2 at(const Identifiable* object, float fraction) {
        const auto& r = rect(object);
        return ImVec2(r[0] + 80.0f, r[1] + fraction * (r[3] - r[1]));
    }
    /// The row's visibility toggle: the last of its buttons.
    ImVec2 eye(const Identifiable* object) {
        const auto& r = rect(object);
        return ImVec2(r[2] - ImGui::GetFrameHeight() * 0.5f - 1.0f, (r[1] + r[3]) * 0.5f);
    }
    void click(ImVec2 point, bool shift = false) {
        frame(point, false, shift);
        frame(point, true, shift);
        frame(point, false, shift);
        frame();
    }
    void open(const Identifiable* object) {
        const auto& r = rect(object);
        click(ImVec2(r[0] + ImGui::GetStyle().FramePadding.x + 4.0f, (r[1] + r[3]) * 0.5f));
    }
    /// Presses on the source row, moves in steps to the target point and releases there.
    void drag(const Identifiable* source, const Identifiable* target, float fraction) {
        const ImVec2 from = at(source, 0.5f);
        frame(from);
        frame(from, true);
        for (int step = 1; step <= 4; ++step) {
            const ImVec2 to = at(target, fraction);
            frame(ImVec2(from.x + (to.x - from.x) * step / 4.0f,
                         from.y + (to.y - from.y) * step / 4.0f),
                  true);
        }
        frame(at(target, fraction), true);
        frame(at(target, fraction), false);
        frame();
    }
    int historySize() {
        Manager().Flush();
        return Manager().History().Size();
    }
};

} // namespace Tarn::Studio::IntegrationUI::Testing
