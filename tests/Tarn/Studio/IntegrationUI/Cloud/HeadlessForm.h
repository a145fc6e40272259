/*
 * Drives ImGui forms without a window, so that tests can click, type and press Enter and then look
 * at what was drawn. The helpers change the shared ImGuiIO state and run the caller's draw
 * function in whole frames, because ImGui takes in input when a frame starts.
 */
#pragma once

#include "Studio/Widgets/HeadlessImGui.h"

#include "Tarn/Studio/IntegrationUI/Cloud/LandingForms.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

namespace Tarn::Studio::IntegrationUI::Testing {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;

/// A headless ImGui context that runs frames and feeds them mouse clicks, characters and Enter.
class HeadlessForm : public ::testing::Test {
protected:
    void SetUp() override {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Backspace] = kBackspace;
        io.MouseDoubleClickTime = 0.0f; // every click is a single click
    }

    void frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    void click(const FormRect& rect, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2((rect.minX + rect.maxX) * 0.5f, (rect.minY + rect.maxY) * 0.5f);
        // ImGui finds clicks by comparing frames, so moving, pressing and releasing each need a
        // frame of their own.
        frame(draw); // hover
        io.MouseDown[0] = true;
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
    }
    void type(const std::string& text, const std::function<void()>& draw) {
        // The cast keeps bytes above 127 from turning negative; each byte becomes one character,
        // so only ASCII text arrives intact.
        for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
        frame(draw);
    }
    void pressEnter(const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[kEnter] = true;
        frame(draw);
        io.KeysDown[kEnter] = false;
        frame(draw);
    }
    /// Whether the last frame drew anything in exactly this colour.
    static bool DrawnInColour(ImU32 colour) {
        // Null until a frame has been rendered, which then counts as nothing drawn.
        ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; data && i < data->CmdListsCount; ++i) {
            for (const ImDrawVert& vertex : data->CmdLists[i]->VtxBuffer) {
                if (vertex.col == colour) return true;
            }
        }
        return false;
    }
    void warmUp(const std::function<void()>& draw) {
        for (int i = 0; i < 3; ++i) frame(draw);
    }

private:
    // Built with the fixture, so it exists before SetUp asks for the IO state.
    Studio::Testing::HeadlessImGui mImGui{ImVec2(1280, 800)};
};

} // namespace Tarn::Studio::IntegrationUI::Testing
