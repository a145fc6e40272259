/*
 * Extends Dear ImGui with text boxes, string inputs, drags over doubles, colour pickers, group
 * panels, section headers, small drawn controls and toasts, using ImGui's internal API for layout
 * and hit tests. The hand-made items follow one path: compute a rectangle at the cursor, reserve
 * it with ItemSize, register it with ItemAdd, then draw into the window's draw list. Some state
 * outlives a call: press owners belong to an ImGui context, while the panel stack, toast list and
 * toast styles are function-local statics shared by all callers. Group panels must be closed in
 * reverse order, and toasts appear only when RenderToasts runs inside a frame.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ImGuiEx {

// ---- Text -------------------------------------------------------------------------------------

const char* FindRenderedTextEnd(const char* text, const char* end) {
    // Everything from the first "##" on is id text and is not shown: "Save##file" ends after
    // "Save". A null end means the text runs to its NUL.
    const char* it = text;
    while (it < end || (!end && *it)) {
        if (it[0] == '#' && it[1] == '#') break;
        ++it;
    }
    return it;
}

void TextBox(const char* label, const ImVec4* background, const ImVec4* textColor,
             const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* labelEnd = FindRenderedTextEnd(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, labelEnd);
    // On a line whose text baseline already lies lower than the frame padding, the box moves down
    // by the difference, so its text lines up with what was drawn before it.
    ImVec2 pos = window->DC.CursorPos;
    if (window->DC.CurrLineTextBaseOffset > style.FramePadding.y)
        pos.y += window->DC.CurrLineTextBaseOffset - style.FramePadding.y;
    // A zero in size takes the label's extent plus padding on both sides; a negative value is
    // measured back from the edge of the content region, as for ImGui's own items.
    const ImVec2 itemSize = ImGui::CalcItemSize(size, labelSize.x + style.FramePadding.x * 2.0f,
                                                labelSize.y + style.FramePadding.y * 2.0f);
    const ImRect bb(pos, pos + itemSize);
    // Space is reserved before the visibility test, so a box scrolled out of view still takes its
    // place and the scroll range stays right. Id 0 below makes it an item that cannot be clicked.
    ImGui::ItemSize(itemSize, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, 0)) return;
    if (background && background->w > 0.0f)
        ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(*background), true,
                           style.FrameRounding);
    if (textColor) ImGui::PushStyleColor(ImGuiCol_Text, *textColor);
    ImGui::RenderTextClipped(bb.Min + style.FramePadding, bb.Max - style.FramePadding, label,
                             labelEnd, &labelSize, style.ButtonTextAlign, &bb);
    if (textColor) ImGui::PopStyleColor();
}

void TextBox(const char* label, const ImVec2& size) { TextBox(label, nullptr, nullptr, size); }

void TextBox(const char* label, const ImVec4& background, const ImVec2& size) {
    TextBox(label, &background, nullptr, size);
}

void TextBoxF(const char* format, ...) {
    // All calls share this buffer. That works because TextBox draws the text before returning, so
    // the next call may overwrite it; it also ties the function to the one thread that draws the
    // UI.
    static char buffer[kTextBoxFBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args); // cut, always terminated
    va_end(args);
    TextBox(buffer);
}

void AlignedText(const char* text) {
    // Lowers the text baseline by the frame padding, so plain text sits level with framed widgets
    // on the same line. The text is drawn whole, "##" included.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
}

void ColoredAlignedText(const char* text, const ImVec4& color) {
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

ImVec2 CalcButtonSize(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImGui::CalcTextSize(label) + style.FramePadding * 2.0f;
}

namespace {
// ImGui hands a callback a single user pointer; this bundles the string with the caller's own
// callback and data. It lives on the stack of InputText, for the length of that call.
struct InputTextStringData {
    std::string* text;
    ImGuiInputTextCallback chained;
    void* chainedData;
};
} // namespace

int InputTextStringCallback(ImGuiInputTextCallbackData* data) {
    auto* user = static_cast<InputTextStringData*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        // ImGui asks for room before it writes. Resizing may move the string's storage, so Buf has
        // to be pointed at the new address, or ImGui would go on writing into the old one.
        user->text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = user->text->data();
        return 0;
    }
    if (user->chained) {
        // The caller's callback expects its own pointer, so that is swapped in first. Resize
        // events end above and never reach it.
        data->UserData = user->chainedData;
        return user->chained(data);
    }
    return 0;
}

bool InputText(const char* label, std::string* text, ImGuiInputTextFlags flags, int lines,
               ImGuiInputTextCallback callback, void* userData) {
    InputTextStringData data{text, callback, userData};
    // The flag is needed for the string to grow. The size passed below is capacity plus one, as
    // the string's storage also holds the terminating NUL.
    flags |= ImGuiInputTextFlags_CallbackResize;
    bool changed;
    if (lines <= 0) {
        changed = ImGui::InputText(label, text->data(), text->capacity() + 1, flags,
                                   InputTextStringCallback, &data);
    } else {
        // The frame height already holds one line and the vertical padding, so only the further
        // lines are added: 3 lines with a font of 13 and a frame of 19 give 2 * 13 + 19 = 45.
        const float height = (lines - 1) * ImGui::GetFontSize() + ImGui::GetFrameHeight();
        changed = ImGui::InputTextMultiline(label, text->data(), text->capacity() + 1,
                                            ImVec2(ImGui::CalcItemWidth(), height), flags,
                                            InputTextStringCallback, &data);
    }
    // The active field's edit state keeps a copy of its flags that 1.86 does not always fill in.
    // Text committed from outside the widget (an input method's text) is inserted through that
    // state between frames: it must see that this field grows with its string, or it stops at
    // the string's first capacity.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // ImGui has one text edit state for all fields, so it is changed only when the item just drawn
    // is the active one and the state belongs to it.
    if (g.ActiveId != 0 && g.ActiveId == ImGui::GetItemID() && g.InputTextState.ID == g.ActiveId) {
        g.InputTextState.Flags = flags;
    }
    return changed;
}

// ---- Clicks -----------------------------------------------------------------------------------

namespace {

/// The root window under each mouse button's last press, recorded right after each new frame
/// of a context by a hook of that context.
struct PressOwners {
    // An id of 0 records a press over no window. An entry of known stays false until the first
    // recorded press of that button, which tells "no window" from "not seen yet".
    ImGuiID root[ImGuiMouseButton_COUNT] = {};
    bool known[ImGuiMouseButton_COUNT] = {};
};

constexpr ImGuiID kPressOwnersHook = 0x70726573u; // marks this file's hooks

void RecordPressOwners(ImGuiContext* context, ImGuiContextHook* hook) {
    auto* owners = static_cast<PressOwners*>(hook->UserData);
    const ImGuiContext& g = *context;
    for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) {
        // MouseClicked is set only in the frame of the press, so the entry survives the hold and
        // the release until the same button goes down again.
        if (!g.IO.MouseClicked[b]) continue;
        // Keeping the id rather than the window pointer leaves nothing dangling. The root window
        // is taken so that a press in a child counts for the window around it.
        owners->root[b] = g.HoveredWindow != nullptr ? g.HoveredWindow->RootWindow->ID : 0;
        owners->known[b] = true;
    }
}

void ReleasePressOwners(ImGuiContext*, ImGuiContextHook* hook) {
    // Both hooks carry the same pointer, but only this shutdown hook frees it, so the record lives
    // exactly as long as its context.
    delete static_cast<PressOwners*>(hook->UserData);
    hook->UserData = nullptr;
}

/// The press owners of the current context; the hooks are added on the first call (before any
/// press that matters: the windows that ask are drawn every frame).
PressOwners& CurrentPressOwners() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The record is found through the context's own hook list, so each context has its own and no
    // global map is needed.
    for (const ImGuiContextHook& hook : g.Hooks) {
        if (hook.Owner == kPressOwnersHook && hook.Type == ImGuiContextHookType_NewFramePost) {
            return *static_cast<PressOwners*>(hook.UserData);
        }
    }
    auto* owners = new PressOwners();
    ImGuiContextHook record;
    record.Type = ImGuiContextHookType_NewFramePost;
    record.Owner = kPressOwnersHook;
    record.Callback = RecordPressOwners;
    record.UserData = owners;
    // ImGui copies the hook into the context, so the local struct may go out of scope; the heap
    // object behind UserData must not.
    ImGui::AddContextHook(&g, &record);
    ImGuiContextHook release;
    release.Type = ImGuiContextHookType_Shutdown;
    release.Owner = kPressOwnersHook;
    release.Callback = ReleasePressOwners;
    release.UserData = owners;
    ImGui::AddContextHook(&g, &release);
    return *owners;
}

bool PressedHere(ImGuiMouseButton button) {
    const PressOwners& owners = CurrentPressOwners();
    const ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
    if (!owners.known[button] || window == nullptr) return true; // pressed before anyone asked
    // Comparing root windows lets a press in a child list and a release over its parent count as
    // the same place.
    return owners.root[button] == window->RootWindow->ID;
}

} // namespace

bool IsMouseReleasedHere(ImGuiMouseButton button) {
    // PressedHere comes first on purpose: it installs the hooks even in frames without a release.
    // A press that closed a popup and is released over the window behind it gives false there,
    // because the popup owned the press.
    return PressedHere(button) && ImGui::IsMouseReleased(button);
}

bool IsMouseDoubleClickedHere(ImGuiMouseButton button) {
    // The double click is reported in the frame of its second press, which the hook has already
    // recorded by the time windows are drawn.
    return PressedHere(button) && ImGui::IsMouseDoubleClicked(button);
}

// ---- Drags ------------------------------------------------------------------------------------

namespace {
bool DragDoubleN(const char* label, double* v, int n, float speed, float min, float max,
                 const char* format, ImGuiSliderFlags flags) {
    // DragScalarN reads the limits through untyped pointers as the given data type, so they must
    // be doubles in memory; the addresses of the float parameters would be misread. ImGui applies
    // limits only when min is below max.
    const double lo = min;
    const double hi = max;
    return ImGui::DragScalarN(label, ImGuiDataType_Double, v, n, speed, &lo, &hi, format, flags);
}
} // namespace

bool DragDouble(const char* label, double* v, float speed, float min, float max, const char* format,
                ImGuiSliderFlags flags) {
    return DragDoubleN(label, v, 1, speed, min, max, format, flags);
}
bool DragDouble2(const char* label, double v[2], float speed, float min, float max,
                 const char* format, ImGuiSliderFlags flags) {
    // The array variants need that many consecutive doubles at v; each component gets its own drag
    // box but shares speed, limits and format.
    return DragDoubleN(label, v, 2, speed, min, max, format, flags);
}
bool DragDouble3(const char* label, double v[3], float speed, float min, float max,
                 const char* format, ImGuiSliderFlags flags) {
    return DragDoubleN(label, v, 3, speed, min, max, format, flags);
}
bool DragDouble4(const char* label, double v[4], float speed, float min, float max,
                 const char* format, ImGuiSliderFlags flags) {
    return DragDoubleN(label, v, 4, speed, min, max, format, flags);
}

// ---- Colours ----------------------------------------------------------------------------------

namespace {
/// The picker popup "##popup.picker" under the id on the stack, opened at a screen position.
bool PickerPopup(bool open, ImVec2 at, float* color, bool alpha, ImGuiColorEditFlags flags) {
    // True only in the frame of the click; ImGui then keeps the popup open by itself. Placing it
    // just once leaves the position alone in later frames.
    if (open) {
        ImGui::OpenPopup("##popup.picker");
        ImGui::SetNextWindowPos(at);
    }
    bool changed = false;
    if (ImGui::BeginPopup("##popup.picker")) {
        ImGui::SetNextItemWidth(300.0f);
        // Without alpha only three floats are read and written, so the caller's array may be that
        // short.
        changed = alpha ? ImGui::ColorPicker4("##picker", color, flags)
                        : ImGui::ColorPicker3("##picker", color, flags);
        ImGui::EndPopup();
    }
    return changed;
}
} // namespace

bool ColorPickerPopup(const char* id, bool open, float* color, bool alpha,
                      ImGuiColorEditFlags flags) {
    // OpenPopup and BeginPopup must see the same id stack. The pushed id also keeps several
    // pickers in one window from sharing a popup.
    ImGui::PushID(id);
    // The popup is placed to the right of the last item, level with its top, so this call has to
    // follow directly after the item it belongs to.
    const ImVec2 at(ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x,
                    ImGui::GetItemRectMin().y);
    const bool changed = PickerPopup(open, at, color, alpha, flags);
    ImGui::PopID();
    return changed;
}

bool ColorPickerButton(const char* label, float* color, bool alpha, float inset,
                       ImGuiColorEditFlags flags) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float side = ImGui::GetFrameHeight();
    const ImGuiID id = window->GetID(label);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(side, side));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // Zero or less picks an eighth of the side: a button 24 high shows 3 pixels of frame around
    // its colour.
    if (inset <= 0.0f) inset = side / 8.0f;
    // color[3] is touched only with alpha, so a three-float colour works here too.
    const ImVec4 fill(color[0], color[1], color[2], alpha ? color[3] : 1.0f);
    ImGui::RenderFrame(bb.Min, bb.Max,
                       ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                       true, ImGui::GetStyle().FrameRounding);
    window->DrawList->AddRectFilled(bb.Min + ImVec2(inset, inset), bb.Max - ImVec2(inset, inset),
                                    ImGui::GetColorU32(fill));
    ImGui::SameLine();
    // The copy ends the visible part with a NUL, which AlignedText needs; the temporary string
    // lives until the call returns.
    AlignedText(std::string(label, FindRenderedTextEnd(label)).c_str());
    ImGui::PushID(label);
    const bool changed =
            PickerPopup(pressed, ImVec2(bb.Max.x + ImGui::GetStyle().ItemSpacing.x, bb.Min.y),
                        color, alpha, flags);
    ImGui::PopID();
    return changed;
}

// ---- Panels, headers, buttons -----------------------------------------------------------------

namespace {
// State of all open panels, the innermost last. depth equals the number of stored paddings; Begin
// raises both and End lowers both.
struct GroupPanels {
    ImDrawListSplitter splitter;
    int depth = 0;
    std::vector<ImVec2> paddings;
};
GroupPanels& Panels() {
    static GroupPanels panels;
    return panels;
}
// Channel 0 takes what lies outside the panels and each nesting level takes the next one, so the
// assert in BeginGroupPanel allows 31 levels.
constexpr int kPanelChannels = 32;
} // namespace

void BeginGroupPanel(const ImVec2& padding) {
    GroupPanels& panels = Panels();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A panel's background can be drawn only once its size is known, after its contents. Splitting
    // the draw list lets the contents go to a higher channel and the background to the one below.
    // All nested panels must share this draw list, since the outermost one merges it.
    if (panels.depth == 0) panels.splitter.Split(window->DrawList, kPanelChannels);
    IM_ASSERT(panels.depth < kPanelChannels - 1);
    ++panels.depth;
    panels.splitter.SetCurrentChannel(window->DrawList, panels.depth);
    panels.paddings.push_back(padding);
    // A nested panel opened without a padding argument reads the style, so it inherits this one.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    window->DC.CursorPos.x += padding.x;
    // Narrowing these rectangles keeps clipping and full-width widgets inside the padding.
    // EndGroupPanel undoes the same amounts from the stored padding, so the two lists of changes
    // must stay in step.
    window->InnerClipRect.Min.x += padding.x;
    window->InnerClipRect.Max.x -= padding.x;
    window->WorkRect.Min.x += padding.x;
    window->WorkRect.Max.x -= padding.x;
    window->ClipRect.Min.x += padding.x;
    window->ClipRect.Max.x -= padding.x;
    // The group starts after the horizontal shift but before the vertical one: its rectangle
    // includes the top padding but not the left, which is why EndGroupPanel subtracts only
    // padding.x.
    ImGui::BeginGroup();
    window->DC.CursorPos.y += padding.y;
    window->DC.CursorMaxPos.y += padding.y;
    ImGui::PushClipRect(window->DC.CursorPos,
                        ImVec2(window->DC.CursorPos.x + ImGui::GetContentRegionAvail().x,
                               window->Pos.y + window->Size.y),
                        true);
}

void BeginGroupPanel() { BeginGroupPanel(ImGui::GetStyle().WindowPadding); }

void EndGroupPanel(ImU32 color, float rounding, ImDrawFlags corners) {
    GroupPanels& panels = Panels();
    // An end without an open panel does nothing, which also protects the back() call on the
    // padding stack.
    if (panels.depth == 0) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 padding = panels.paddings.back();
    panels.paddings.pop_back();
    ImGui::PopClipRect();
    // The bottom padding is added before EndGroup, so that the group's rectangle, read below,
    // already includes it.
    window->DC.CursorPos.y += padding.y;
    window->DC.CursorMaxPos.y += padding.y;
    ImGui::EndGroup();
    window->InnerClipRect.Min.x -= padding.x;
    window->InnerClipRect.Max.x += padding.x;
    window->WorkRect.Min.x -= padding.x;
    window->WorkRect.Max.x += padding.x;
    window->ClipRect.Min.x -= padding.x;
    window->ClipRect.Max.x += padding.x;
    ImGui::PopStyleVar();
    // Going back to the parent's channel first puts the background under this panel's contents yet
    // above the parent's own background.
    --panels.depth;
    panels.splitter.SetCurrentChannel(window->DrawList, panels.depth);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    window->DrawList->AddRectFilled(ImVec2(min.x - padding.x, min.y),
                                    ImVec2(min.x + ImGui::GetContentRegionAvail().x, max.y), color,
                                    rounding, corners);
    // Only the outermost panel merges; the channels are joined in ascending order, which gives the
    // final stacking.
    if (panels.depth == 0) panels.splitter.Merge(window->DrawList);
}

void EndGroupPanel() {
    EndGroupPanel(ImGui::GetColorU32(ImGuiCol_ChildBg), ImGui::GetStyle().ChildRounding);
}

bool SectionHeader(const char* label, bool openByDefault, float rounding) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID id = window->GetID(label);
    // The default counts only until the first click stores a value; from then on the window's
    // storage decides. The id is taken before PushID, so it depends on the label and the outer id
    // stack alone.
    bool open = storage->GetBool(id, openByDefault);
    ImGui::PushID(label);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // The selectable serves only for clicks and hover. Its own fill is made invisible because the
    // rounded one is drawn by hand afterwards.
    ImGui::PushStyleColor(ImGuiCol_Header, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, IM_COL32(0, 0, 0, 0));
    ImGui::BeginGroup();
    const float height = ImGui::GetFrameHeight();
    if (ImGui::Selectable("###section.header", open, ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(ImGui::GetContentRegionAvail().x, height))) {
        // Flipping the local value as well makes the arrow, the corners and the returned state
        // change in the frame of the click.
        open = !open;
        storage->SetBool(id, open);
    }
    // The transparent colours must be gone before the fill is looked up, or GetColorU32 would
    // return them.
    ImGui::PopStyleColor(3);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImGuiCol fill = ImGui::IsItemActive()    ? ImGuiCol_HeaderActive
                          : ImGui::IsItemHovered() ? ImGuiCol_HeaderHovered
                                                   : ImGuiCol_Header;
    // Drawn before the arrow and label so that it lies beneath them. An open header keeps its
    // lower corners square to join the body below.
    window->DrawList->AddRectFilled(min, max, ImGui::GetColorU32(fill), rounding,
                                    open ? ImDrawFlags_RoundCornersTop
                                         : ImDrawFlags_RoundCornersAll);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SameLine(min.x - window->Pos.x + window->Scroll.x + style.FramePadding.x);
    Arrow(open ? ImGuiDir_Down : ImGuiDir_Right, ImVec2(ImGui::GetFontSize(), height));
    ImGui::SameLine(0.0f, style.FramePadding.x);
    TextBox(label);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();
    return open;
}

bool SectionHeader(const char* label) {
    return SectionHeader(label, false, ImGui::GetStyle().FrameRounding);
}

void FillFrame(ImU32 color, ImVec2 size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Zero or less counts back from the available width: -20 with 300 available gives 280. The
    // cursor does not move, so the next widget is drawn on top of the frame.
    if (size.x <= 0.0f) size.x += ImGui::GetContentRegionAvail().x;
    if (size.y <= 0.0f) size.y += ImGui::GetFrameHeight();
    const ImVec2 pos = window->DC.CursorPos;
    ImGui::RenderFrame(pos, pos + size, color, true, ImGui::GetStyle().FrameRounding);
}

void ColorStrip(ImU32 color, float height, float width, float padding) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float available = ImGui::GetContentRegionAvail().x;
    // A negative padding asks for a row of normal frame height. Otherwise a strip 2 high with
    // padding 4 gets a row of 10 and starts 4 below its top.
    const float rowHeight = padding < 0.0f ? ImGui::GetFrameHeight() : height + 2.0f * padding;
    // A width of -40 in 200 available becomes 160, centred with 20 free on each side. The item
    // itself still takes the full width.
    if (width <= 0.0f) width += available;
    width = std::min(width, available);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(available, rowHeight));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    const float top = pos.y + (rowHeight - height) * 0.5f;
    const float left = pos.x + (available - width) * 0.5f;
    window->DrawList->AddRectFilled(ImVec2(left, top), ImVec2(left + width, top + height), color);
}

bool CloseButton(const char* label, ImVec2 size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float frame = ImGui::GetFrameHeight();
    if (size.x == 0.0f) size.x = frame;
    if (size.y == 0.0f) size.y = frame;
    const ImGuiID id = window->GetID(label);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const ImU32 color = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_Button);
    const ImVec2 centre = bb.GetCenter() - ImVec2(0.5f, 0.5f);
    // Half the font size times the cosine of 45 degrees, less one pixel: a font of 16 gives about
    // 4.7. The cross depends on the font alone, so a larger size only widens the clickable area.
    const float extent = ImGui::GetFontSize() * 0.5f * 0.7071f - 1.0f;
    window->DrawList->AddLine(centre + ImVec2(extent, extent), centre - ImVec2(extent, extent),
                              color, 2.0f);
    window->DrawList->AddLine(centre + ImVec2(extent, -extent), centre + ImVec2(-extent, extent),
                              color, 2.0f);
    return pressed;
}

bool ButtonPressedOnRelease(const char* label, const ImVec2& size) {
    // With this flag a release over the button is enough, whereas the default also wants the press
    // to have started on it. ButtonEx is used because the public Button takes no flags.
    return ImGui::ButtonEx(label, size, ImGuiButtonFlags_PressedOnRelease);
}

void Arrow(ImGuiDir direction, const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    const float font = ImGui::GetFontSize();
    // RenderArrow draws into a square of font size from its top left corner, so half of that is
    // taken off the centre.
    const ImVec2 pos = bb.GetCenter() - ImVec2(font, font) * 0.5f;
    ImGui::RenderArrow(window->DrawList, pos, ImGui::GetColorU32(ImGuiCol_Text), direction, 1.0f);
}

bool Spinner(const char*, float radius, float thickness, ImU32 color, ImU32 background) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    // The spinner covers the whole window instead of sitting at the cursor, and adds no item, so
    // the layout is unaffected.
    const ImVec2 min = window->Pos;
    const ImVec2 max = window->Pos + window->Size;
    if (background != 0) window->DrawList->AddRectFilled(min, max, background);
    const ImVec2 centre = (min + max) * 0.5f;
    const double t = ImGui::GetTime();
    // Swings between 0 and 25, making the arc shrink and grow. At 0 it spans 27/30 of a circle,
    // 324 degrees; at 24 only 3/30, 36 degrees.
    const int start = static_cast<int>(std::fabs(std::sin(1.8 * t) * 25.0));
    constexpr int kSegments = 30;
    const float aMin = IM_PI * 2.0f * static_cast<float>(start) / kSegments;
    const float aMax = IM_PI * 2.0f * 27.0f / kSegments;
    window->DrawList->PathClear();
    for (int i = 0; i < kSegments; ++i) {
        const float a = aMin + (static_cast<float>(i) / kSegments) * (aMax - aMin) +
                        8.0f * static_cast<float>(t);
        window->DrawList->PathLineTo(
                ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
    }
    window->DrawList->PathStroke(color, 0, thickness);
    return true;
}

// ---- Toasts -----------------------------------------------------------------------------------

namespace {
unsigned& ToastCounter() {
    static unsigned counter = 0;
    return counter;
}
constexpr double kToastFade = 0.15;
// Twice the fade time, so even the shortest toast can fade in fully before it starts to fade out.
constexpr double kToastMinimum = 0.3;
} // namespace

std::vector<ToastEntry>& ToastList() {
    static std::vector<ToastEntry> list;
    return list;
}

ToastStyle* ToastStyles() {
    // Indexed by kind, so the order of the rows matters. The table is read again for each drawn
    // toast, so a changed style also reaches toasts already on screen.
    static ToastStyle styles[ToastKinds] = {
            {"Verbose", "", ImVec4(1, 1, 1, 1), ImVec4(0.25f, 0.25f, 0.25f, 1)},
            {"Info", "", ImVec4(1, 1, 1, 1), ImVec4(0.25f, 0.25f, 0.25f, 1)},
            {"Success", "", ImVec4(0, 1, 0, 1), ImVec4(0, 0.5f, 0, 1)},
            {"Warning", "", ImVec4(1, 1, 0, 1), ImVec4(0.25f, 0.25f, 0, 1)},
            {"Error", "", ImVec4(1, 0, 0, 1), ImVec4(0.5f, 0, 0, 1)},
    };
    return styles;
}

namespace {
// A kind out of range takes the nearest row, for example the first one for -1, instead of reading
// outside the table.
ToastStyle& StyleOf(int kind) { return ToastStyles()[std::clamp(kind, 0, ToastKinds - 1)]; }
} // namespace

void SetToastColor(int kind, const ImVec4& color) { StyleOf(kind).iconColor = color; }
void SetToastTitle(int kind, const char* text) { StyleOf(kind).title = text ? text : ""; }
void SetToastIcon(int kind, const char* text) { StyleOf(kind).icon = text ? text : ""; }

unsigned Toast(const ToastDesc& desc) {
    ToastEntry entry;
    entry.id = ++ToastCounter();
    entry.kind = std::clamp(desc.kind, 0, ToastKinds - 1);
    entry.title = desc.title;
    entry.icon = desc.icon;
    entry.text = desc.text;
    // Without a context there is no clock to ask, and 0 serves as well: RenderToasts moves both
    // times on first display and keeps only their distance.
    entry.start = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    entry.end = entry.start + std::max(kToastMinimum, desc.duration);
    ToastList().push_back(std::move(entry));
    return ToastList().back().id;
}

unsigned ShowToast(int kind, const char* title, const char* text) {
    ToastDesc desc;
    desc.kind = kind;
    // An empty title is replaced by the kind's title when the toast is drawn, so passing null
    // gives the standard heading.
    desc.title = title ? title : "";
    desc.text = text ? text : "";
    return Toast(desc);
}

bool DismissToast(unsigned id) {
    auto& list = ToastList();
    auto it = std::find_if(list.begin(), list.end(),
                           [id](const ToastEntry& t) { return t.id == id; });
    if (it == list.end()) return false;
    // The toast vanishes at once, without fading. False means that no toast has this id, as after
    // it ran out.
    list.erase(it);
    return true;
}

void RenderToasts() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
    const ImVec2 display = ImGui::GetMainViewport()->Size;
    const double now = ImGui::GetTime();
    float offset = 0.0f;
    auto& list = ToastList();
    // The index advances only at the end of the body: after an erase the next toast has moved into
    // the same slot.
    for (std::size_t i = 0; i < list.size();) {
        ToastEntry& toast = list[i];
        // Its time runs from the first frame that shows it: a toast pushed in a frame that a
        // native dialog held for seconds would otherwise be over before it is ever seen.
        if (!toast.shown) {
            // The end is moved first because it still needs the old start: 10 to 13, first shown
            // at 15, becomes 15 to 18.
            toast.end = now + (toast.end - toast.start);
            toast.start = now;
            toast.shown = true;
        }
        if (now > toast.end) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        double f = 1.0;
        // Opacity follows the time left near the end and the time passed near the start: with 0.05
        // s left it is 0.05 / 0.15, about a third.
        if (toast.end - now < kToastFade) f = std::clamp((toast.end - now) / kToastFade, 0.0, 1.0);
        else if (now - toast.start < kToastFade)
            f = std::clamp((now - toast.start) / kToastFade, 0.0, 1.0);
        const float opacity = static_cast<float>(f);
        const ToastStyle& style = StyleOf(toast.kind);
        // The toast's own title and icon take precedence; empty ones fall back to those of its
        // kind.
        const std::string& title = toast.title.empty() ? style.title : toast.title;
        const std::string& icon = toast.icon.empty() ? style.icon : toast.icon;

        ImGui::SetNextWindowBgAlpha(opacity);
        // The pivot (1, 1) pins the lower right corner, so a toast grows up and to the left.
        // offset lifts it above those already drawn, which puts the oldest at the bottom.
        ImGui::SetNextWindowPos(ImVec2(display.x - 20.0f, display.y - 20.0f - offset),
                                ImGuiCond_Always, ImVec2(1.0f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, style.background);
        char name[32];
        // The id in the name gives each toast its own ImGui window, so it keeps its size when
        // others above or below it go.
        std::snprintf(name, sizeof name, "##toast.%u", toast.id);
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoFocusOnAppearing);
        ImGui::PushTextWrapPos(display.x / 3.0f);
        ImVec4 textColor = ImGui::GetStyle().Colors[ImGuiCol_Text];
        // Only the alpha is replaced, so the text fades together with the background, whose alpha
        // was set for this window above.
        textColor.w = opacity;
        ImGui::PushStyleColor(ImGuiCol_Text, textColor);
        if (!icon.empty()) {
            ImVec4 iconColor = style.iconColor;
            iconColor.w = opacity;
            ImGui::TextColored(iconColor, "%s", icon.c_str());
            ImGui::SameLine();
        }
        if (!title.empty()) {
            ImGui::TextUnformatted(title.c_str());
            if (!toast.text.empty()) {
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 5.0f);
                ImGui::TextUnformatted(toast.text.c_str());
            }
        } else if (!toast.text.empty()) {
            ImGui::TextUnformatted(toast.text.c_str());
        }
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        // Read before End, while the toast is still the current window. A toast 60 high lifts the
        // next one by 70.
        offset += ImGui::GetWindowHeight() + 10.0f;
        ImGui::End();
        ImGui::PopStyleColor();
        ++i;
    }
    ImGui::PopStyleVar(2);
}

// ---- Style utilities --------------------------------------------------------------------------

int PushFlatWindowStyle() {
    // Begin reads these values, so they must be pushed before the window opens. The returned count
    // is meant for PopStyleVars.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    return 3;
}

int PushFlatButtonColors() {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style.Colors[ImGuiCol_FrameBgHovered]);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, style.Colors[ImGuiCol_FrameBgActive]);
    // These are colours, so the count goes to PopStyleColors; ImGui keeps colours and style
    // variables on separate stacks.
    return 3;
}

int PushFramePaddingForHeight(float rowHeight) {
    ImGui::PushStyleVar(
            ImGuiStyleVar_FramePadding,
            ImVec2(ImGui::GetStyle().FramePadding.x, (rowHeight - ImGui::GetFontSize()) * 0.5f));
    return 1;
}

int PushCompactSpacing(float x) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(x / 2, x / 2));
    // For x = 8 the items are 4 apart and the padding is 2 across and 3 down, rounded to whole
    // pixels.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(x / 4, std::round(x / 4 * 1.5f)));
    return 2;
}

void PopStyleVars(int count) { ImGui::PopStyleVar(count); }
void PopStyleColors(int count) { ImGui::PopStyleColor(count); }

// ---- Geometry ---------------------------------------------------------------------------------

ImVec2 GetLineEnd() {
    // After an item the cursor is normally at the start of the next line, so for an item that
    // began its line the sum is the right edge of the content.
    return ImVec2(ImGui::GetItemRectMin().x + ImGui::GetContentRegionAvail().x,
                  ImGui::GetItemRectMax().y);
}

ImVec2 GetLineStartOuter() {
    // Takes the item's left edge back over the window padding, which for the first item of a line
    // reaches the window's border side.
    return ImGui::GetItemRectMin() - ImVec2(ImGui::GetStyle().WindowPadding.x, 0.0f);
}

// Inside a group panel this rectangle is narrowed by the panel's padding, so both corners then
// describe the panel's inner width.
ImVec2 GetWindowContentMin() { return ImGui::GetCurrentWindow()->InnerClipRect.Min; }
ImVec2 GetWindowContentMax() { return ImGui::GetCurrentWindow()->InnerClipRect.Max; }

void ScrollToRect(const ImVec2& min, const ImVec2& max) {
    ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(min, max));
}

bool IsKeyPressedRepeat(int keyIndex) { return ImGui::IsKeyPressed(keyIndex, true); }
bool IsKeyPressedNav(int keyIndex) {
    // Keyboard navigation repeats faster than text keys: 0.72 of the delay, 0.80 of the rate.
    const ImGuiIO& io = ImGui::GetIO();
    // With a delay of 0.25 s and a rate of 0.05 s, repeats start after 0.18 s and come every 0.04
    // s. A long frame can hold several repeats; they count as one.
    return ImGui::GetKeyPressedAmount(keyIndex, io.KeyRepeatDelay * 0.72f,
                                      io.KeyRepeatRate * 0.80f) > 0;
}
// The context is tested first, so both queries may be made before ImGui is set up and then give
// false.
bool HasCurrentWindow() { return GImGui && GImGui->CurrentWindow; }
bool IsDisabled() { return GImGui && (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled); }

} // namespace ImGuiEx
