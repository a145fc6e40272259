/*
 * Keeps a process-wide list of confirm boxes, draws the open ones each frame as nested ImGui
 * modals and reports how each was closed. RenderConfirmBoxes() takes a snapshot of the list,
 * RenderFrom() opens and nests the boxes through their render(), and results reach onClose() and
 * closeCallback only after drawing. The list owns the boxes while the other containers hold plain
 * pointers or ids, so Remove() during a pass is put off until its end. The define must come before
 * imgui.h, because it enables the ImVec2 arithmetic used in render().
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace Tarn::Studio {

namespace {

std::vector<std::unique_ptr<ConfirmBoxDelegatorBase>>& Boxes() {
    static std::vector<std::unique_ptr<ConfirmBoxDelegatorBase>> boxes;
    return boxes;
}

/// The boxes drawn open at the end of the last frame.
std::vector<ConfirmBoxDelegatorBase*>& OpenBoxes() {
    // Plain pointers that own nothing; Erase() and ConfirmBoxes::Clear() take them out before the
    // boxes are destroyed.
    static std::vector<ConfirmBoxDelegatorBase*> open;
    return open;
}

/// Set while RenderConfirmBoxes runs; removals wait for the end of the pass.
bool gInPass = false;
// Holds ids instead of pointers, so an id queued twice just finds no box the second time.
std::vector<std::uint32_t>& DeferredRemovals() {
    static std::vector<std::uint32_t> ids;
    return ids;
}

// Compares addresses without dereferencing `box`, so it can be asked about a pointer whose box may
// be gone.
bool IsRegistered(const ConfirmBoxDelegatorBase* box) {
    return std::any_of(Boxes().begin(), Boxes().end(),
                       [box](const auto& b) { return b.get() == box; });
}

void Erase(std::uint32_t id) {
    auto& boxes = Boxes();
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        if ((*it)->id == id) {
            // The plain pointer is dropped first, while the box it is compared with still exists.
            std::erase(OpenBoxes(), it->get());
            boxes.erase(it);
            // The iterator is invalid after the erase, so the loop must end here.
            return;
        }
    }
}

} // namespace

// Confirm wins when both are set. With neither, `result` keeps its value, which render() has set
// to Open.
void ConfirmBoxDelegatorBase::resolveButtons(int* result, bool confirmPressed, bool cancelPressed) {
    if (confirmPressed || cancelPressed) *result = confirmPressed ? Confirmed : Cancelled;
}

float ConfirmBoxDelegatorBase::width() const {
    // Narrow is tested first and so wins over Wide when both flags are set.
    if (flags & Narrow) return 240.0f;
    if (flags & Wide) return 480.0f;
    return 320.0f;
}

void ConfirmBoxDelegatorBase::drawButtons(bool& confirmPressed, bool& cancelPressed) {
    if (flags & NoButtons) return;
    const float w = width();
    const bool cancel = !(flags & NoCancelButton);
    char cancelLabel[128];
    // ImGui derives the ID only from what follows "###", so the button keeps its identity when the
    // translated text changes.
    std::snprintf(cancelLabel, sizeof cancelLabel, "%s  %s###button.cancel", kIconCancel,
                  Localize("Cancel"));
    if (flags & AutoConfirm) {
        if (cancel) cancelPressed = ImGui::Button(cancelLabel, ImVec2(w, 0.0f));
        else ImGui::Dummy(ImVec2(w, ImGui::GetFrameHeight()));
        // Confirms without a click in the first frame in which isConfirmEnabled() is true. If
        // Cancel is pressed in that same frame, resolveButtons() still picks confirm.
        confirmPressed = isConfirmEnabled();
        return;
    }
    // Two buttons share the width less one gap. render() has doubled the spacing by now: a style
    // spacing of 8 counts as 16, so a box of 320 gets two buttons of 152.
    const float buttonWidth = cancel ? (w - ImGui::GetStyle().ItemSpacing.x) * 0.5f : w;
    if (cancel) {
        cancelPressed = ImGui::Button(cancelLabel, ImVec2(buttonWidth, 0.0f));
        ImGui::SameLine();
    }
    if (isConfirmEnabled()) {
        char confirmLabel[128];
        std::snprintf(confirmLabel, sizeof confirmLabel, "%s  %s###button.confirm", kIconConfirm,
                      Localize("Confirm"));
        confirmPressed = ImGui::Button(confirmLabel, ImVec2(buttonWidth, 0.0f));
    } else {
        // While confirming is not possible, a dimmed text box of the same size takes the button's
        // place; confirmPressed then stays false.
        char text[128];
        std::snprintf(text, sizeof text, "%s  %s", kIconConfirm, Localize("Confirm"));
        const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
        const ImVec4 dimmed(1.0f, 1.0f, 1.0f, 0.5f);
        ImGuiEx::TextBox(text, &background, &dimmed, ImVec2(buttonWidth, 0.0f));
    }
}

// Draws the box for one frame and returns Open until it is decided. `inside` runs only when the
// modal is really showing, which is how RenderFrom() learns that the box is open and where it
// nests the next one.
int ConfirmBoxDelegatorBase::render(const std::function<void()>& inside) {
    const float w = width();
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(io.DisplaySize * 0.5f, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, style.ItemSpacing * 2.0f);
    // Tracks whether the doubled spacing is still on the style stack, so that it is popped exactly
    // once whether or not the modal is showing.
    bool spacingPushed = true;
    // The padding on both sides is added so that the content itself is width() wide; a height of 0
    // fits the content.
    ImGui::SetNextWindowSize(ImVec2(w + 2.0f * style.WindowPadding.x, 0.0f));
    const char* glyph = icon();
    const char* text = title();
    // The part after "###" has to match the name RenderFrom() passes to OpenPopup(). Icon and
    // title may change without affecting the ID.
    char* name = FormatScratchBuffer("%s  %s###confirm.box.%d", glyph ? glyph : "",
                                     text ? text : "", static_cast<int>(id));
    int result = Open;
    const ImGuiWindowFlags windowFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal(name, nullptr, windowFlags)) {
        ImGui::PushID(static_cast<int>(id));
        // Escape reaches the box when nothing is open over it (a combo or menu takes it first).
        const ImGuiContext& g = *GImGui;
        const bool escape = ImGui::IsKeyPressedMap(ImGuiKey_Escape, false) &&
                            !g.OpenPopupStack.empty() &&
                            g.OpenPopupStack.back().Window == ImGui::GetCurrentWindow();
        onRender();
        // Both start as false because drawButtons() sets them only for buttons it actually draws.
        bool confirmPressed = false;
        bool cancelPressed = false;
        drawButtons(confirmPressed, cancelPressed);
        // Escape works the Cancel button, or the only button of a box without one (Close).
        if (escape && !(flags & NoButtons)) {
            if (!(flags & NoCancelButton)) cancelPressed = true;
            else if (isConfirmEnabled()) confirmPressed = true;
        }
        resolveButtons(&result, confirmPressed, cancelPressed);
        // Only results from Cancelled to Failed close the box; any other value is turned back into
        // Open.
        if (result >= Cancelled && result <= Failed) ImGui::CloseCurrentPopup();
        else result = Open;
        ImGui::PopID();
        // Boxes stacked above start from the unchanged spacing.
        ImGui::PopStyleVar();
        spacingPushed = false;
        // Called before EndPopup() so that a nested modal is begun within this one and stacks on
        // top of it.
        if (inside) inside();
        ImGui::EndPopup();
    }
    if (spacingPushed) ImGui::PopStyleVar();
    return result;
}

ConfirmBoxDelegatorBase* ConfirmBoxes::Find(std::uint32_t id) {
    for (const auto& box : Boxes()) {
        if (box->id == id) return box.get();
    }
    return nullptr;
}

// Takes ownership and returns a plain pointer that is valid until the box is erased. The box does
// not show until its OpenRequested flag is set.
ConfirmBoxDelegatorBase* ConfirmBoxes::Register(std::unique_ptr<ConfirmBoxDelegatorBase> box) {
    Boxes().push_back(std::move(box));
    return Boxes().back().get();
}

std::size_t ConfirmBoxes::Count() { return Boxes().size(); }

// During a pass the snapshot still points at the boxes, so the id is only noted and erased at the
// end.
void ConfirmBoxes::Remove(std::uint32_t id) {
    if (gInPass) DeferredRemovals().push_back(id);
    else Erase(id);
}

void ConfirmBoxes::Clear() {
    OpenBoxes().clear();
    Boxes().clear();
}

namespace {

// Pairs a box with its result, so that callbacks can run after all modals have been ended.
struct Closed {
    ConfirmBoxDelegatorBase* box;
    int result;
};

/// Draws the boxes of the snapshot from index `first` on. A box opened while another is open is
/// drawn inside it, so that modals stack instead of replacing one another.
void RenderFrom(const std::vector<ConfirmBoxDelegatorBase*>& snapshot, std::size_t first,
                std::vector<ConfirmBoxDelegatorBase*>& drawn, std::vector<Closed>& closed) {
    // Looks for the first open box and leaves the rest to the recursive call. With A not open and
    // B and C open, A's render() returns without drawing, B is drawn, and C is drawn inside B.
    for (std::size_t i = first; i < snapshot.size(); ++i) {
        ConfirmBoxDelegatorBase* box = snapshot[i];
        if (!IsRegistered(box)) continue;
        if (box->flags & ConfirmBoxDelegatorBase::OpenRequested) {
            // Cleared at once so that the popup is opened a single time per request.
            box->flags &= ~static_cast<std::uint32_t>(ConfirmBoxDelegatorBase::OpenRequested);
            char* name = FormatScratchBuffer("###confirm.box.%d", static_cast<int>(box->id));
            ImGui::OpenPopup(name);
        }
        // Needed because render() returns Open both for a box still undecided and for one that is
        // not showing at all.
        bool open = false;
        const int result = box->render([&] {
            open = true;
            RenderFrom(snapshot, i + 1, drawn, closed);
        });
        if (!open) continue;
        // Reached after the nested call has returned, so inner boxes are listed before outer ones,
        // and their close callbacks run in that order too.
        drawn.push_back(box);
        if (result != ConfirmBoxDelegatorBase::Open) closed.push_back({box, result});
        return;
    }
}

} // namespace

void RenderConfirmBoxes() {
    // A copy of the pointers, so that a box registered while drawing does not disturb the loop; it
    // is first drawn in the next frame.
    std::vector<ConfirmBoxDelegatorBase*> snapshot;
    for (const auto& box : Boxes()) snapshot.push_back(box.get());
    std::vector<ConfirmBoxDelegatorBase*> drawn;
    std::vector<Closed> closed;
    gInPass = true;
    RenderFrom(snapshot, 0, drawn, closed);
    // Closing a box also closes the boxes stacked above it: a box that was open and was neither
    // drawn nor closed by a result this frame is opened again.
    std::vector<ConfirmBoxDelegatorBase*>& open = OpenBoxes();
    auto isClosed = [&closed](ConfirmBoxDelegatorBase* box) {
        return std::any_of(closed.begin(), closed.end(),
                           [box](const Closed& c) { return c.box == box; });
    };
    std::vector<ConfirmBoxDelegatorBase*> stillOpen;
    for (ConfirmBoxDelegatorBase* box : drawn) {
        if (!isClosed(box)) stillOpen.push_back(box);
    }
    // If A closes with B stacked above it, B was open last frame, is not drawn now and has no
    // result. It gets OpenRequested again and reappears in the next frame.
    for (ConfirmBoxDelegatorBase* box : open) {
        const bool wasDrawn = std::find(drawn.begin(), drawn.end(), box) != drawn.end();
        if (IsRegistered(box) && !wasDrawn && !isClosed(box)) {
            box->flags |= ConfirmBoxDelegatorBase::OpenRequested;
            stillOpen.push_back(box);
        }
    }
    open = std::move(stillOpen);
    for (const Closed& entry : closed) {
        // Checked for each entry, since the callback of an earlier one may have called Clear().
        if (!IsRegistered(entry.box)) continue;
        entry.box->onClose(entry.result);
        if (entry.box->closeCallback) entry.box->closeCallback(entry.result);
        // Without KeepAfterClose a closed box is destroyed at the end of this pass; with it, the
        // box stays registered and can be opened again.
        if (!(entry.box->flags & ConfirmBoxDelegatorBase::KeepAfterClose))
            DeferredRemovals().push_back(entry.box->id);
    }
    // Lowered only after the callbacks, so that a Remove() made from one of them is deferred as
    // well.
    gInPass = false;
    std::vector<std::uint32_t> removals;
    // Swapped out first, so the shared list is already empty when boxes are destroyed and their
    // destructors run.
    removals.swap(DeferredRemovals());
    for (std::uint32_t id : removals) Erase(id);
}

} // namespace Tarn::Studio
