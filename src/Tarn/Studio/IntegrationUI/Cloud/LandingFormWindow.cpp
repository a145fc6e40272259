/*
 * Wraps ImGui's window and style stacks for the landing forms. BeginLandingFormWindow() leaves
 * four style variables, two colours and one item width pushed, and EndLandingFormWindow() takes
 * off just these. The font pair stays balanced as long as both calls see the same index and font
 * atlas.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/LandingFormWindow.h"

#include <imgui.h>

#include <cfloat>

namespace Tarn::Studio::IntegrationUI {

namespace {

void PushColorAlpha(ImGuiCol slot, float factor) {
    // Scales the colour now in force: an alpha of 0.8 with factor 0.25 becomes 0.2.
    ImVec4 color = ImGui::GetStyleColorVec4(slot);
    color.w *= factor;
    ImGui::PushStyleColor(slot, color);
}

bool HasFont(int index) { return index >= 0 && index < ImGui::GetIO().Fonts->Fonts.Size; }

} // namespace

bool BeginLandingFormWindow(const char* name, float width) {
    ImGuiIO& io = ImGui::GetIO();
    // The pivot of 0.5 puts the window's middle at the display's centre, so it stays centred when
    // its automatic height changes.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(40.0f, 40.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 20.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0f);
    PushColorAlpha(ImGuiCol_WindowBg, 0.25f);
    PushColorAlpha(ImGuiCol_FrameBg, 0.25f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    bool open = ImGui::Begin(name, nullptr, flags);
    ImGui::PushItemWidth(-FLT_MIN);
    return open;
}

void EndLandingFormWindow() {
    ImGui::PopItemWidth();
    ImGui::End();
    // These counts must follow the pushes in BeginLandingFormWindow().
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
}

void LandingGap() { ImGui::Dummy(ImVec2(FLT_MIN, 20.0f)); }

void PushLandingFont(int index) {
    if (HasFont(index)) ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[index]);
}

void PopLandingFont(int index) {
    if (HasFont(index)) ImGui::PopFont();
}

} // namespace Tarn::Studio::IntegrationUI
