#pragma once

// The editor's own Dear ImGui widgets. Included only by UI sources (it needs imgui.h).

#include <imgui.h>

struct ImRect;

#include <string>
#include <vector>

namespace ImGuiEx {

// ---- Text -------------------------------------------------------------------------------------

/// A framed, non-interactive text: the label (text after "##" hidden) inside the frame padding,
/// on an optional background frame (drawn when its alpha is above 0) in an optional text colour.
void TextBox(const char* label, const ImVec2& size = ImVec2(0, 0));
void TextBox(const char* label, const ImVec4& background, const ImVec2& size = ImVec2(0, 0));
void TextBox(const char* label, const ImVec4* background, const ImVec4* textColor,
             const ImVec2& size = ImVec2(0, 0));
/// Formats into one static buffer shared by every call (not re-entrant) and shows it as a
/// TextBox; a text longer than the buffer is cut.
void TextBoxF(const char* format, ...) IM_FMTARGS(1);
/// The size of TextBoxF's buffer, terminating NUL included.
constexpr int kTextBoxFBufferSize = 160;
void AlignedText(const char* text);
void ColoredAlignedText(const char* text, const ImVec4& color);
/// The label's size ("##" not hidden) plus twice the frame padding.
ImVec2 CalcButtonSize(const char* label);

/// The resize callback of a text field bound to a std::string; other events go to the chained
/// callback (ImGuiInputTextCallbackData::UserData points to an InputTextStringData).
int InputTextStringCallback(ImGuiInputTextCallbackData* data);
/// A text field bound to a string that grows as typed; lines <= 0: single line, else a
/// multi-line field (lines - 1) x font size + frame height high.
bool InputText(const char* label, std::string* text, ImGuiInputTextFlags flags = 0, int lines = 0,
               ImGuiInputTextCallback callback = nullptr, void* userData = nullptr);

// ---- Clicks -----------------------------------------------------------------------------------

/// The mouse button went up in this frame after a press that began over the current window (or
/// one of its child windows). A press on a menu or popup that its release closed is no click of
/// the window that shows beneath.
bool IsMouseReleasedHere(ImGuiMouseButton button);
/// A double click whose second press fell on the current window (or one of its children).
bool IsMouseDoubleClickedHere(ImGuiMouseButton button);

// ---- Drags ------------------------------------------------------------------------------------

/// Dear ImGui's scalar drag over doubles; no clamping unless minimum < maximum.
bool DragDouble(const char* label, double* v, float speed = 1.0f, float min = 0.0f,
                float max = 0.0f, const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool DragDouble2(const char* label, double v[2], float speed = 1.0f, float min = 0.0f,
                 float max = 0.0f, const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool DragDouble3(const char* label, double v[3], float speed = 1.0f, float min = 0.0f,
                 float max = 0.0f, const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool DragDouble4(const char* label, double v[4], float speed = 1.0f, float min = 0.0f,
                 float max = 0.0f, const char* format = "%.3f", ImGuiSliderFlags flags = 0);

// ---- Colours ----------------------------------------------------------------------------------

/// A square swatch of one frame height (RGB drawn opaque) and the label; a click opens a picker
/// popup to its right. alpha selects 4 components. True when the picker changed the colour.
bool ColorPickerButton(const char* label, float* color, bool alpha, float inset = 0.0f,
                       ImGuiColorEditFlags flags = 0);
/// The picker popup for an item drawn by the caller, opened when open is true.
bool ColorPickerPopup(const char* id, bool open, float* color, bool alpha,
                      ImGuiColorEditFlags flags = 0);

// ---- Panels, headers, buttons -----------------------------------------------------------------

void BeginGroupPanel(const ImVec2& padding);
void BeginGroupPanel();
void EndGroupPanel(ImU32 color, float rounding, ImDrawFlags corners = ImDrawFlags_RoundCornersAll);
void EndGroupPanel();
/// A collapsible header whose open state lives in the window's storage under the label's id.
bool SectionHeader(const char* label, bool openByDefault, float rounding);
bool SectionHeader(const char* label);
void FillFrame(ImU32 color, ImVec2 size);
void ColorStrip(ImU32 color, float height, float width = 0.0f, float padding = -1.0f);
bool CloseButton(const char* label, ImVec2 size = ImVec2(0, 0));
bool ButtonPressedOnRelease(const char* label, const ImVec2& size = ImVec2(0, 0));
void Arrow(ImGuiDir direction, const ImVec2& size);
/// A busy indicator centred in the current window; takes no layout space.
bool Spinner(const char* label, float radius, float thickness, ImU32 color, ImU32 background);

// ---- Toasts -----------------------------------------------------------------------------------

enum ToastKind { ToastVerbose = 0, ToastInfo, ToastSuccess, ToastWarning, ToastError, ToastKinds };

struct ToastDesc {
    int kind = ToastInfo;
    std::string title;
    std::string icon;
    std::string text;
    double duration = 3.0;
};

struct ToastEntry {
    unsigned id = 0;
    int kind = ToastInfo;
    std::string title;
    std::string icon;
    std::string text;
    /// ImGui time of the frame that first drew it (until then, of the frame that pushed it),
    /// and start + max(0.3, duration).
    double start = 0.0;
    double end = 0.0;
    /// Drawn at least once: a toast pushed while a blocking dialog held the frame starts its
    /// time when it is first drawn.
    bool shown = false;
};

struct ToastStyle {
    std::string title;
    std::string icon;
    ImVec4 iconColor;
    ImVec4 background;
};

/// Shows a toast from a description; lasts max(0.3, duration) seconds from the frame that first
/// draws it. Returns its id.
unsigned Toast(const ToastDesc& desc);
/// A toast without icon, shown for 3 seconds.
unsigned ShowToast(int kind, const char* title, const char* text);
/// Removes the toast with that id (keeping the order of the others); false when there is none.
bool DismissToast(unsigned id);
/// Draws the toasts stacked at the bottom right (oldest lowest) and drops the expired ones.
void RenderToasts();
std::vector<ToastEntry>& ToastList();
ToastStyle* ToastStyles(); ///< ToastKinds entries
void SetToastColor(int kind, const ImVec4& color);
void SetToastTitle(int kind, const char* text);
void SetToastIcon(int kind, const char* text);

// ---- Style utilities (each returns how many entries it pushed) ----------------------------------

int PushFlatWindowStyle();
int PushFlatButtonColors();
int PushFramePaddingForHeight(float rowHeight);
int PushCompactSpacing(float x);
void PopStyleVars(int count = 2);
void PopStyleColors(int count = 3);

// ---- Geometry ---------------------------------------------------------------------------------

ImVec2 GetLineEnd();
ImVec2 GetLineStartOuter();
ImVec2 GetWindowContentMin();
ImVec2 GetWindowContentMax();
void ScrollToRect(const ImVec2& min, const ImVec2& max);
bool IsKeyPressedRepeat(int keyIndex);
/// A key press, repeated while held at the rate keyboard navigation moves at.
bool IsKeyPressedNav(int keyIndex);
bool HasCurrentWindow();
bool IsDisabled();
/// The end of the visible part of a label (before "##").
const char* FindRenderedTextEnd(const char* text, const char* end = nullptr);

// ---- Combos, menus and popups -----------------------------------------------------------------

enum FilteredComboEvent {
    ComboNone = 0,
    ComboOpened = 1,
    ComboCancelled = 2,
    ComboEdited = 3,
    ComboAccepted = 4,
};

struct FilteredComboState {
    ImGuiID popupId = 0;
    std::string text;
    std::string hint;
    int event = ComboNone;
    int navigation = 0; ///< -1 Up, +1 Down, 0 none (this frame)
};

/// The editor's combo: rows limited by the height flag (4, 8 by default, 20, none), arrow drawn in
/// the frame colours. True while open; end with EndPopupFramed.
bool BeginCombo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
bool BeginComboPopup(ImGuiID popupId, const ImRect& frame, ImGuiComboFlags flags);
void EndPopupFramed();
/// A combo whose open popup starts with a text field; its state while open, null while closed.
FilteredComboState* BeginFilteredCombo(const char* label, const char* preview,
                                       ImGuiComboFlags flags = 0);
/// Ends the filtered combo's popup; true when it is no longer open after this frame.
bool EndFilteredCombo();
void SetFilteredComboHint(ImGuiID id, const char* text);
const char* GetFilteredComboHint(ImGuiID id);
/// A full-width selectable row of one frame height (default) with its text at the frame padding.
bool SelectableRow(const char* label, bool selected, ImGuiSelectableFlags flags = 0,
                   ImVec2 size = ImVec2(0, 0));
void PushSelectableKeepPopupOpen();
void PopSelectableKeepPopupOpen();
/// Draws into the last combo's preview area (recorded when it had no preview text).
void BeginOverlay();
void EndOverlay();
/// Closes every popup above the topmost modal.
void ClosePopupsExceptModals();
/// A click inside a modal outside the popups opened from it closes those popups.
void ApplyModalMenuRule();

} // namespace ImGuiEx

namespace ImGuiEx {

/// Whether the current window opened the menu set that is open above it (a child-menu popup).
bool IsRootOfOpenMenuSet();
/**
 * A vertical menu entry of one frame height with an icon column and an arrow. With beginPopup
 * its popup is begun when open (end with EndMenuFramed); without, only whether it is open or
 * wanted open is returned (begin it with BeginMenuPopup). With clickToOpen a click opens and
 * closes it; else hovering opens it. The Right key opens it from the keyboard.
 */
bool BeginMenu(const char* label, const char* icon, bool enabled, bool beginPopup,
               bool clickToOpen);
bool BeginMenu(const char* label, bool enabled = true);          ///< popup begun, hover to open
bool BeginMenuClick(const char* label, bool enabled = true);     ///< popup begun, click to open
bool BeginMenuItemClick(const char* label, bool enabled = true); ///< no popup begun, click to open
bool BeginMenuItemHover(const char* label, bool enabled = true); ///< no popup begun, hover to open
/// Begins the popup of a menu whose entry was drawn this frame.
bool BeginMenuPopup(const char* label);
void EndMenuFramed();
/// A vertical menu item with icon, shortcut and check mark; keeps its popup open.
bool MenuItem(const char* label, const char* icon, const char* shortcut, bool selected,
              bool enabled = true);
bool MenuItem(const char* label, const char* shortcut = nullptr, bool selected = false,
              bool enabled = true);
/// Toggles *selected when clicked.
bool MenuItem(const char* label, const char* icon, const char* shortcut, bool* selected,
              bool enabled = true);

} // namespace ImGuiEx
