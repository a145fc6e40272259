#pragma once

// Driving open menus of a headless Dear ImGui context by pointer: the innermost open menu, the id
// of one of its "###key" entries, and a walk of the pointer down a menu that finds an entry.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace Tarn::Studio::Testing {

/// The innermost open popup or menu window, or null when none is open.
inline ImGuiWindow* InnermostMenu() {
    ImGuiContext& g = *GImGui;
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
}

/// The id of the entry labelled "...###key" drawn directly in the window; 0 without a window.
inline ImGuiID MenuEntryId(const ImGuiWindow* window, const std::string& key) {
    return window != nullptr ? ImHashStr(("###" + key).c_str(), 0, window->ID) : 0;
}

/**
 * Walks the pointer down the window, 30 pixels in from its left edge and 2 pixels a step, drawing
 * one frame at each step, until `visit` of the hovered item (its id, whether it is disabled, the
 * pointer's place) answers true; the pointer is then left there. False when no item answered.
 */
template <class Frame, class Visit>
bool ScanMenu(const ImGuiWindow* window, Frame&& frame, Visit&& visit) {
    if (window == nullptr) return false;
    const ImVec2 min = window->Pos;
    const float bottom = min.y + window->Size.y;
    for (float y = min.y + 1.0f; y < bottom; y += 2.0f) {
        const ImVec2 at(min.x + 30.0f, y);
        ImGui::GetIO().MousePos = at;
        frame();
        ImGuiContext& g = *GImGui;
        if (g.HoveredId != 0 && visit(g.HoveredId, g.HoveredIdDisabled, at)) return true;
    }
    return false;
}

} // namespace Tarn::Studio::Testing
