/*
 * Draws menu entries as full-width rows and decides when a submenu's popup opens or closes.
 * BeginMenu and MenuItem both draw through MenuRow, then add an arrow, or a shortcut and check
 * mark, at the right edge. BeginMenu turns hover, press and the right arrow key into an open or
 * close request on Dear ImGui's popup stacks, then begins the popup or leaves that to
 * BeginMenuPopup. What must last between frames lives in the ImGui context.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <imgui_internal.h>

// Vertical menus of the editor's widget set, after Dear ImGui's BeginMenuEx and MenuItemEx: one
// frame height per entry, an icon column, and items that keep their popup open.

namespace ImGuiEx {

namespace {

constexpr ImGuiWindowFlags kMenuFlags =
        ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoNavFocus;

ImGuiWindowFlags MenuFlags(ImGuiWindow* parent) {
    ImGuiWindowFlags flags = kMenuFlags;
    // A menu opened from another popup also becomes a child window, so the mouse can cross between
    // the two without the newer popup taking hover from its parent.
    if (parent->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu))
        flags |= ImGuiWindowFlags_ChildWindow;
    return flags;
}

/// Begins a menu popup without padding or border; while open, item spacing (0, 0) is pushed.
bool BeginMenuWindow(ImGuiID id, ImGuiWindowFlags flags) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    const bool open = ImGui::BeginPopupEx(id, flags);
    // Padding and border are read while the window begins, so both are popped here before the
    // contents are drawn. A true result leaves one ItemSpacing push on the stack.
    ImGui::PopStyleVar(2);
    if (open) ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    return open;
}

/// One menu row: a selectable of frame height over the available width, the icon and label at
/// the frame padding. Returns pressed.
bool MenuRow(const char* label, const char* icon, bool highlighted, bool enabled, ImVec2* min) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetFrameHeight();
    const float font = ImGui::GetFontSize();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    // With padding 4, font 13 and a 50 pixel label the minimum is 12 + 26 + 50 + 13 = 101.
    const float width = ImMax(ImGui::GetContentRegionAvail().x,
                              style.FramePadding.x * 3 + font * 2 + labelSize.x + font);
    ImGuiSelectableFlags flags =
            ImGuiSelectableFlags_NoHoldingActiveID | ImGuiSelectableFlags_SelectOnClick |
            ImGuiSelectableFlags_DontClosePopups | ImGuiSelectableFlags_SpanAvailWidth |
            ImGuiSelectableFlags_NoPadWithHalfSpacing;
    if (!enabled) flags |= ImGuiSelectableFlags_Disabled;
    *min = ImGui::GetCursorScreenPos();
    ImGui::PushID(label);
    const bool pressed = ImGui::Selectable("", highlighted, flags, ImVec2(width, height));
    ImGui::PopID();
    // Icon and label are drawn without submitting an item, so the selectable stays the last item;
    // the callers rely on that when they ask for its hover state and size.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 text = ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    if (icon && *icon) draw->AddText(*min + style.FramePadding, text, icon);
    // The label in the same colour as the icon: a disabled row reads as disabled.
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::RenderText(*min + ImVec2(style.FramePadding.x * 2 + font, style.FramePadding.y), label);
    ImGui::PopStyleColor();
    return pressed;
}

} // namespace

bool IsRootOfOpenMenuSet() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    // BeginPopupStack counts the popups being submitted around this window, so the same index in
    // OpenPopupStack is the popup one level deeper: with none begun and one open, entry 0.
    if (g.OpenPopupStack.Size <= g.BeginPopupStack.Size ||
        (window->Flags & ImGuiWindowFlags_ChildMenu))
        return false;
    const ImGuiPopupData& upper = g.OpenPopupStack[g.BeginPopupStack.Size];
    return upper.Window && (upper.Window->Flags & ImGuiWindowFlags_ChildMenu) &&
           ImGui::IsWindowChildOf(upper.Window, window, true);
}

bool BeginMenu(const char* label, const char* icon, bool enabled, bool beginPopup,
               bool clickToOpen) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    bool menuIsOpen = ImGui::IsPopupOpen(id, ImGuiPopupFlags_None);
    const ImGuiWindowFlags flags = MenuFlags(window);

    // A second call with the same id in one frame draws no second row; it appends to the open menu
    // or just reports its state.
    if (g.MenusIdSubmittedThisFrame.contains(id)) {
        if (menuIsOpen && beginPopup) return BeginMenuWindow(id, flags);
        return menuIsOpen;
    }
    g.MenusIdSubmittedThisFrame.push_back(id);

    const bool menusetIsOpen = IsRootOfOpenMenuSet();
    ImGuiWindow* backupNavWindow = g.NavWindow;
    if (menusetIsOpen)
        g.NavWindow = window; // odd hack from Dear ImGui: highlight follows the menu set

    ImVec2 min;
    const bool pressed = MenuRow(label, icon, menuIsOpen, enabled, &min);
    const float font = ImGui::GetFontSize();
    const float width = ImGui::GetItemRectSize().x;
    ImGui::RenderArrow(
            window->DrawList,
            ImVec2(min.x + width - style.FramePadding.x - font, min.y + style.FramePadding.y),
            ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled), ImGuiDir_Right);
    // Hover is tested before NavWindow is restored, because ImGui's hover test consults NavWindow
    // and could reject the row while another menu of the set has focus.
    const bool hovered = enabled && ImGui::IsItemHovered();
    if (menusetIsOpen) g.NavWindow = backupNavWindow;
    // Any point inside the row will do, since ImGui moves a child menu's window out beside its
    // parent.
    const ImVec2 popupPos(min.x + style.FramePadding.x + 1.0f, min.y);

    bool wantOpen = false;
    bool wantClose = false;
    if (clickToOpen) {
        // A press closes an open entry only at the root of the set; inside a submenu it counts as
        // a request to open.
        if (menuIsOpen && pressed && menusetIsOpen) wantClose = true;
        else if (pressed || (hovered && menusetIsOpen && !menuIsOpen)) wantOpen = true;
    } else {
        // Hovering opens; hovering a sibling entry of the same menu closes this one.
        if (menuIsOpen && !hovered && g.HoveredWindow == window && g.HoveredId != 0 &&
            g.HoveredId != id)
            wantClose = true;
        if (!menuIsOpen && (hovered || pressed)) wantOpen = true;
    }
    if (g.NavId == id && ImGui::IsKeyPressedMap(ImGuiKey_RightArrow, false)) wantOpen = true;
    if (!enabled) wantClose = true;
    // Closing to the current begin depth removes this menu together with the submenus opened from
    // it.
    if (wantClose && ImGui::IsPopupOpen(id, ImGuiPopupFlags_None))
        ImGui::ClosePopupToLevel(g.BeginPopupStack.Size, true);

    if (!menuIsOpen && wantOpen && g.OpenPopupStack.Size > g.BeginPopupStack.Size) {
        // Another menu of this level is open: close it first and open this one next frame.
        ImGui::OpenPopup(label);
        return false;
    }
    menuIsOpen |= wantOpen;
    if (wantOpen) ImGui::OpenPopup(label);
    // The position waits for the next window that begins, so it is set only for an open menu. With
    // beginPopup false, that next window has to be the one from BeginMenuPopup.
    if (menuIsOpen) ImGui::SetNextWindowPos(popupPos, ImGuiCond_Always);
    if (menuIsOpen && beginPopup) return BeginMenuWindow(id, flags);
    return menuIsOpen;
}

bool BeginMenu(const char* label, bool enabled) {
    return BeginMenu(label, nullptr, enabled, true, false);
}
bool BeginMenuClick(const char* label, bool enabled) {
    return BeginMenu(label, nullptr, enabled, true, true);
}
bool BeginMenuItemClick(const char* label, bool enabled) {
    return BeginMenu(label, nullptr, enabled, false, true);
}
bool BeginMenuItemHover(const char* label, bool enabled) {
    return BeginMenu(label, nullptr, enabled, false, false);
}

// Derives the id as BeginMenu does, so call it with the same label from the same window and ID
// scope.
bool BeginMenuPopup(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    return BeginMenuWindow(window->GetID(label), MenuFlags(window));
}

void EndMenuFramed() { EndPopupFramed(); }

bool MenuItem(const char* label, const char* icon, const char* shortcut, bool selected,
              bool enabled) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGuiContext& g = *GImGui;
    const bool menusetIsOpen = IsRootOfOpenMenuSet();
    ImGuiWindow* backupNavWindow = g.NavWindow;
    if (menusetIsOpen) g.NavWindow = window;
    ImVec2 min;
    const bool pressed = MenuRow(label, icon, false, enabled, &min);
    if (menusetIsOpen) g.NavWindow = backupNavWindow;
    const float font = ImGui::GetFontSize();
    const float width = ImGui::GetItemRectSize().x;
    if (shortcut && *shortcut) {
        const float shortcutWidth = ImGui::CalcTextSize(shortcut).x;
        ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        // Leaves a column for the check mark: with width 200, padding 4, font 13 and a 40 pixel
        // shortcut, the text spans 139 to 179 and the column starts at 183.
        ImGui::RenderText(ImVec2(min.x + width - style.FramePadding.x * 2 - font - shortcutWidth,
                                 min.y + style.FramePadding.y),
                          shortcut, nullptr, false);
        ImGui::PopStyleColor();
    }
    if (selected)
        ImGui::RenderCheckMark(window->DrawList,
                               ImVec2(min.x + width - style.FramePadding.x - font + font * 0.30f,
                                      min.y + style.FramePadding.y),
                               ImGui::GetColorU32(ImGuiCol_Text), font * 0.866f);
    return pressed;
}

bool MenuItem(const char* label, const char* shortcut, bool selected, bool enabled) {
    return MenuItem(label, nullptr, shortcut, selected, enabled);
}

bool MenuItem(const char* label, const char* icon, const char* shortcut, bool* selected,
              bool enabled) {
    // A null selected gives an item without a mark; otherwise the value flips only on a press.
    if (!MenuItem(label, icon, shortcut, selected ? *selected : false, enabled)) return false;
    if (selected) *selected = !*selected;
    return true;
}

} // namespace ImGuiEx
