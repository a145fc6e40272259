/*
 * Draws a combo's closed frame, opens and places its popup, and leaves that popup as the current
 * window for the caller to fill with rows. A true result from BeginCombo or BeginComboPopup leaves
 * one style variable pushed and a popup begun, which EndPopupFramed undoes. The filtered variant
 * wraps the same path: it lays a text field window over the combo's frame, turns keys into events
 * and keeps its state by popup id between frames. State that outlives a call sits in
 * function-local statics, so the paired begin and end calls must not be interleaved between
 * combos.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <imgui_internal.h>

#include <cfloat>
#include <cstdio>
#include <memory>
#include <unordered_map>

// The combos, popups and rows of the editor's widget set, written over Dear ImGui's internal API
// after its own BeginCombo / BeginComboPopup.

namespace ImGuiEx {

namespace {

// Keyed by popup id. BeginFilteredCombo adds an entry on the first open frame and erases it once
// BeginCombo returns false, so typed text does not survive a close.
std::unordered_map<ImGuiID, std::unique_ptr<FilteredComboState>>& FilteredCombos() {
    static std::unordered_map<ImGuiID, std::unique_ptr<FilteredComboState>> states;
    return states;
}

// Set by BeginFilteredCombo and cleared by EndFilteredCombo. It is a single slot, not a stack, so
// one filtered combo must end before the next begins.
FilteredComboState*& CurrentFilteredCombo() {
    static FilteredComboState* current = nullptr;
    return current;
}

// BeginFilteredCombo draws just the entry under id 0, so that one serves every filtered combo.
std::unordered_map<ImGuiID, std::string>& LeadingGlyphs() {
    static std::unordered_map<ImGuiID, std::string> glyphs;
    return glyphs;
}

// One record for all combos: BeginCombo overwrites preview whenever it is given a null preview, so
// an overlay belongs right after its own combo.
struct Overlay {
    ImRect preview;
    ImVec2 savedCursor;
};
Overlay& LastOverlay() {
    static Overlay overlay;
    return overlay;
}

// The flags are tested in this order, so the first match wins. A row counts as one frame height:
// with 20-pixel frames the default of 8 allows a popup 160 pixels high.
float MaxRows(ImGuiComboFlags flags) {
    if (flags & ImGuiComboFlags_HeightSmall) return 4.0f;
    if (flags & ImGuiComboFlags_HeightLarge) return 20.0f;
    if (flags & ImGuiComboFlags_HeightLargest) return FLT_MAX;
    return 8.0f;
}

} // namespace

bool BeginCombo(const char* label, const char* preview, ImGuiComboFlags flags) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Size constraints set by the caller are held back here and restored only when the popup is
    // begun; a closed combo thus drops them instead of passing them to some later window.
    const ImGuiNextWindowDataFlags backupNextWindowFlags = g.NextWindowData.Flags;
    g.NextWindowData.ClearFlags(); // the next-window data is for the popup, not this item
    if (window->SkipItems) return false;

    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const float arrowSize =
            (flags & ImGuiComboFlags_NoArrowButton) ? 0.0f : ImGui::GetFrameHeight();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float width = (flags & ImGuiComboFlags_NoPreview) ? arrowSize : ImGui::CalcItemWidth();
    const ImRect bb(window->DC.CursorPos,
                    window->DC.CursorPos +
                            ImVec2(width, labelSize.y + style.FramePadding.y * 2.0f));
    // Layout reserves room for the label too, but only bb, without the label, reacts to clicks.
    const ImRect totalBb(
            bb.Min,
            bb.Max + ImVec2(labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f,
                            0.0f));
    ImGui::ItemSize(totalBb, style.FramePadding.y);
    if (!ImGui::ItemAdd(totalBb, id, &bb)) return false;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // BeginFilteredCombo computes this same hash to look up its state, so the two must change
    // together.
    const ImGuiID popupId = ImHashStr("##ComboPopup", 0, id);
    bool popupOpen = ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None);
    // Setting popupOpen by hand lets the popup begin in the same frame as the click or keyboard
    // activation.
    if ((pressed || g.NavActivateId == id) && !popupOpen) {
        ImGui::OpenPopupEx(popupId, ImGuiPopupFlags_None);
        popupOpen = true;
    }

    const bool lit = popupOpen || hovered;
    const ImU32 frameColor = ImGui::GetColorU32(lit ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    // End of the preview area: a frame from x 10 to 110 with a 20-pixel arrow gives 90. The
    // maximum stops it from falling left of a frame narrower than the arrow.
    const float valueX2 = ImMax(bb.Min.x, bb.Max.x - arrowSize);
    ImGui::RenderNavHighlight(bb, id);
    if (!(flags & ImGuiComboFlags_NoPreview))
        window->DrawList->AddRectFilled(
                bb.Min, ImVec2(valueX2, bb.Max.y), frameColor, style.FrameRounding,
                (flags & ImGuiComboFlags_NoArrowButton) ? ImDrawFlags_RoundCornersAll
                                                        : ImDrawFlags_RoundCornersLeft);
    if (!(flags & ImGuiComboFlags_NoArrowButton)) {
        // The arrow area takes the frame colours; the glyph is dimmed unless lit.
        window->DrawList->AddRectFilled(
                ImVec2(valueX2, bb.Min.y), bb.Max, frameColor, style.FrameRounding,
                width <= arrowSize ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersRight);
        // The glyph is left out when the frame is narrower than the arrow area by more than the
        // horizontal padding.
        if (valueX2 + arrowSize - style.FramePadding.x <= bb.Max.x) {
            ImVec4 arrowColor = style.Colors[ImGuiCol_Text];
            arrowColor.w = lit ? 1.0f : 0.5f;
            ImGui::RenderArrow(
                    window->DrawList,
                    ImVec2(valueX2 + style.FramePadding.y, bb.Min.y + style.FramePadding.y),
                    ImGui::GetColorU32(arrowColor), ImGuiDir_Down, 1.0f);
        }
    }
    ImGui::RenderFrameBorder(bb.Min, bb.Max, style.FrameRounding);

    if (preview && !(flags & ImGuiComboFlags_NoPreview)) {
        ImGui::RenderTextClipped(bb.Min + style.FramePadding, ImVec2(valueX2, bb.Max.y), preview,
                                 nullptr, nullptr, ImVec2(0.0f, 0.0f));
    } else if (!preview) {
        // A null preview, unlike an empty string, means the caller will draw the content itself
        // between BeginOverlay and EndOverlay.
        LastOverlay().preview = ImRect(bb.Min, ImVec2(valueX2, bb.Max.y));
    }
    if (labelSize.x > 0.0f)
        ImGui::RenderText(
                ImVec2(bb.Max.x + style.ItemInnerSpacing.x, bb.Min.y + style.FramePadding.y),
                label);

    if (!popupOpen) return false;
    g.NextWindowData.Flags = backupNextWindowFlags;
    return BeginComboPopup(popupId, bb, flags);
}

bool BeginComboPopup(ImGuiID popupId, const ImRect& frame, ImGuiComboFlags flags) {
    ImGuiContext& g = *GImGui;
    // No window will be begun to consume the next-window data, so it is cleared here.
    if (!ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None)) {
        g.NextWindowData.ClearFlags();
        return false;
    }
    const float width = frame.GetWidth();
    // A caller's own constraint replaces the row limit, but the popup is still made at least as
    // wide as the combo.
    if (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSizeConstraint) {
        g.NextWindowData.SizeConstraintRect.Min.x =
                ImMax(g.NextWindowData.SizeConstraintRect.Min.x, width);
    } else {
        const float rows = MaxRows(flags);
        const float maxHeight = rows == FLT_MAX ? FLT_MAX : ImGui::GetFrameHeight() * rows;
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(FLT_MAX, maxHeight));
    }

    // The name depends on popup nesting depth, not on the combo, so combos at one depth reuse one
    // window: the outermost is "##Combo_00", one inside its popup "##Combo_01".
    char name[16];
    ImFormatString(name, IM_ARRAYSIZE(name), "##Combo_%02d", g.BeginPopupStack.Size);
    if (ImGuiWindow* popupWindow = ImGui::FindWindowByName(name)) {
        // The fitted size comes from content laid out in the previous frame, so the position is
        // chosen here only if the window was active then.
        if (popupWindow->WasActive) {
            const ImVec2 size = ImGui::CalcWindowNextAutoFitSize(popupWindow);
            popupWindow->AutoPosLastDirection =
                    (flags & ImGuiComboFlags_PopupAlignLeft) ? ImGuiDir_Left : ImGuiDir_Down;
            const ImRect outer = ImGui::GetPopupAllowedExtentRect(popupWindow);
            const ImVec2 pos = ImGui::FindBestWindowPosForPopupEx(
                    frame.GetBL(), size, &popupWindow->AutoPosLastDirection, outer, frame,
                    ImGuiPopupPositionPolicy_ComboBox);
            ImGui::SetNextWindowPos(pos);
        }
    }

    const ImGuiWindowFlags windowFlags =
            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_Popup |
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav;
    // Begin copies padding and border size into the window, so both can be popped right after it
    // without affecting windows nested inside. EndPopupFramed draws the outline instead of the
    // border.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    const bool open = ImGui::Begin(name, nullptr, windowFlags);
    ImGui::PopStyleVar(2);
    if (!open) {
        // EndPopup is needed even when Begin returns false, to keep the window and popup stacks
        // balanced.
        ImGui::EndPopup();
        return false;
    }
    // Stays pushed while the caller adds rows, so they touch and the row limit in frame heights
    // holds; EndPopupFramed pops it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    return true;
}

// Acts only when the modal is the current window, which is why EndPopupFramed calls it after
// ending the popup.
void ApplyModalMenuRule() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (!window || !(window->Flags & ImGuiWindowFlags_Modal) ||
        (window->Flags & ImGuiWindowFlags_ChildMenu))
        return;
    int level = -1;
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
        if (g.OpenPopupStack[i].Window == window) level = i;
    }
    if (level < 0 || level + 1 >= g.OpenPopupStack.Size) return;
    // With the pointer over a popup above the modal, the click belongs to that popup and nothing
    // is closed.
    for (int i = level + 1; i < g.OpenPopupStack.Size; ++i) {
        ImGuiWindow* popup = g.OpenPopupStack[i].Window;
        if (popup && g.HoveredWindow && g.HoveredWindow->RootWindow == popup->RootWindow) return;
    }
    // A click on a widget is left to that widget; only one on empty space closes the popups.
    if (ImGui::IsAnyItemHovered()) return;
    // The argument is how many popups remain: for a stack of modal, combo, menu the modal is level
    // 0, so 1 remains.
    if (g.IO.MouseClicked[0]) ImGui::ClosePopupToLevel(level + 1, true);
}

void EndPopupFramed() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The window's own clip rectangle could cut the outline at its edges, hence the full-screen
    // one.
    window->DrawList->PushClipRectFullScreen();
    window->DrawList->AddRect(window->Pos, window->Pos + window->Size,
                              ImGui::GetColorU32(ImGuiCol_PopupBg));
    window->DrawList->PopClipRect();
    ImGui::PopStyleVar();
    ImGui::EndPopup();
    ApplyModalMenuRule();
}

FilteredComboState* BeginFilteredCombo(const char* label, const char* preview,
                                       ImGuiComboFlags flags) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return nullptr;
    const ImGuiID popupId = ImHashStr("##ComboPopup", 0, window->GetID(label));
    // Taken before BeginCombo moves the cursor, so the text field can be placed over the combo's
    // frame.
    const ImVec2 topLeft = window->DC.CursorPos;
    // Read before BeginCombo, which may open the popup itself; the difference is what marks the
    // opening frame.
    const bool wasOpen = ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None);

    auto& states = FilteredCombos();
    if (!BeginCombo(label, preview, flags)) {
        states.erase(popupId);
        return nullptr;
    }
    std::unique_ptr<FilteredComboState>& slot = states[popupId];
    if (!slot) slot = std::make_unique<FilteredComboState>();
    FilteredComboState* state = slot.get();
    CurrentFilteredCombo() = state;
    // Events last one frame. The old one is kept just long enough to recognise the frame after
    // opening.
    const int previousEvent = state->event;
    state->event = ComboNone;
    state->popupId = popupId;
    if (!wasOpen) state->event = ComboOpened;

    const ImGuiStyle& style = g.Style;
    ImGuiWindow* popup = g.CurrentWindow;
    ImGui::SetNextWindowPos(topLeft);
    ImGui::SetNextWindowSize(ImVec2(popup->Size.x, ImGui::GetFrameHeight()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // Exactly one frame high: the minimum window size would cover the list's first row.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin("##ComboPopup.Input", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    ImGuiWindow* field = g.CurrentWindow;
    if (const char* glyph = GetFilteredComboHint(0)) {
        field->DrawList->AddText(field->DC.CursorPos + style.FramePadding,
                                 ImGui::GetColorU32(ImVec4(1, 1, 1, 0.5f)), glyph);
    }
    // Leaves a column for the glyph. ItemSpacing is the zero pushed by BeginComboPopup, so padding
    // 4 and font size 13 put the field at x 21.
    ImGui::SetCursorPosX(2.0f * style.FramePadding.x + ImGui::GetFontSize() - style.ItemSpacing.x);
    // Focus is requested on the opening frame, on the one after it, and after an arrow key;
    // navigation still holds the previous frame's value here and is reset further down.
    if (!wasOpen || previousEvent == ComboOpened || state->navigation != 0)
        ImGui::SetKeyboardFocusHere();
    const ImVec2 fieldPos = field->DC.CursorPos;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() -
                            style.FramePadding.x);
    if (InputText("##input.text", &state->text, ImGuiInputTextFlags_NoUndoRedo))
        state->event = ComboEdited;
    if (state->text.empty() && !state->hint.empty()) {
        ImGui::SetCursorScreenPos(fieldPos);
        const ImVec4 disabled = style.Colors[ImGuiCol_TextDisabled];
        TextBox(state->hint.c_str(), nullptr, &disabled);
    }
    // Makes the popup current again, so the caller's rows go into the list and not into the
    // field's window.
    ImGui::End();
    ImGui::PopStyleVar(3);

    state->navigation = 0;
    // Checked after the field, so accepting or cancelling overrides an edit in the same frame. The
    // popup stays begun after CloseCurrentPopup, and the caller must still call EndFilteredCombo.
    if (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
        ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false)) {
        state->event = ComboAccepted;
        ImGui::CloseCurrentPopup();
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) {
        state->event = ComboCancelled;
        ImGui::CloseCurrentPopup();
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_UpArrow, true)) {
        state->navigation = -1;
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_DownArrow, true)) {
        state->navigation = +1;
    }
    return state;
}

bool EndFilteredCombo() {
    // The popup has to end first: IsPopupOpen looks at the current nesting level, and the modal
    // rule run in here may close the popup as well.
    EndPopupFramed();
    FilteredComboState*& current = CurrentFilteredCombo();
    if (!current) return true;
    const bool closed = !ImGui::IsPopupOpen(current->popupId, ImGuiPopupFlags_None);
    current = nullptr;
    return closed;
}

void SetFilteredComboHint(ImGuiID id, const char* text) {
    if (text) LeadingGlyphs()[id] = text;
    else LeadingGlyphs().erase(id);
}

// The pointer refers to the stored string and holds only until that id's hint is set again or
// removed.
const char* GetFilteredComboHint(ImGuiID id) {
    auto it = LeadingGlyphs().find(id);
    return it == LeadingGlyphs().end() ? nullptr : it->second.c_str();
}

// The label serves as the id scope and is drawn by hand over an unlabelled selectable. A null or
// empty label gets neither, so the caller must then supply a distinct id.
bool SelectableRow(const char* label, bool selected, ImGuiSelectableFlags flags, ImVec2 size) {
    const bool pushed = label && *label;
    if (pushed) ImGui::PushID(label);
    // A negative height is taken off the frame height: -4 with 20-pixel frames gives 16.
    if (size.y <= 0.0f) size.y += ImGui::GetFrameHeight();
    const bool clicked = ImGui::Selectable("", selected,
                                           flags | ImGuiSelectableFlags_NoPadWithHalfSpacing, size);
    if (pushed) {
        const ImVec2 min = ImGui::GetItemRectMin();
        const float rowHeight = ImGui::GetItemRectSize().y;
        // Centres the text vertically and also sets the least indent: a 32-pixel row with font
        // size 13 gives 9.5 on both axes, while a 20-pixel row gives 3.5 and uses a frame padding
        // of 4 horizontally.
        const float p = (rowHeight - ImGui::GetFontSize()) * 0.5f;
        ImGui::GetWindowDrawList()->AddText(
                ImVec2(min.x + ImMax(ImGui::GetStyle().FramePadding.x, p), min.y + p),
                ImGui::GetColorU32(ImGuiCol_Text), label, FindRenderedTextEnd(label));
        ImGui::PopID();
    }
    return clicked;
}

// A click on a selectable normally closes its popup; this holds for all that follow until the
// matching pop.
void PushSelectableKeepPopupOpen() {
    ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
}
void PopSelectableKeepPopupOpen() { ImGui::PopItemFlag(); }

void BeginOverlay() {
    Overlay& overlay = LastOverlay();
    // There is one saved cursor, so overlays cannot nest.
    overlay.savedCursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(overlay.preview.Min);
    ImGui::PushClipRect(overlay.preview.Min, overlay.preview.Max, true);
}

void EndOverlay() {
    ImGui::PopClipRect();
    // Undoes the cursor movement of whatever was drawn in the overlay, so layout continues as if
    // it took no space.
    ImGui::SetCursorScreenPos(LastOverlay().savedCursor);
}

void ClosePopupsExceptModals() {
    ImGuiContext& g = *GImGui;
    int level = g.OpenPopupStack.Size;
    // Counts down to the topmost modal: for menu, modal, combo, menu it stops at 2 and the upper
    // two close. Without a modal it reaches 0 and everything closes; an entry that has no window
    // yet counts as no modal.
    while (level > 0) {
        ImGuiWindow* popup = g.OpenPopupStack[level - 1].Window;
        if (popup && (popup->Flags & ImGuiWindowFlags_Modal)) break;
        --level;
    }
    // ClosePopupToLevel asserts that fewer popups remain than are open, so it is skipped when
    // there is nothing to close.
    if (level < g.OpenPopupStack.Size) ImGui::ClosePopupToLevel(level, true);
}

} // namespace ImGuiEx
