/*
 * Keeps the registered modal boxes in one list and draws them as a nested stack of ImGui popups.
 * Each frame first draws and collects results, then compares what was drawn with what was open the
 * frame before, and last runs the close callbacks and deletes boxes. The callbacks come after all
 * drawing, so they may register or remove a box without disturbing the walk over the list. The
 * lists are plain function statics without a lock, so all calls belong on the ImGui thread.
 */
#include "Tarn/Studio/ConfirmBoxDelegatorBase.h"

#include "Tarn/Studio/Localize.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tarn::Studio {

namespace {

// Owns the boxes in registration order, which is also the stacking order: a later box is drawn
// inside an earlier open one.
std::vector<std::unique_ptr<ConfirmBoxDelegatorBase>>& Boxes() {
    static std::vector<std::unique_ptr<ConfirmBoxDelegatorBase>> boxes;
    return boxes;
}

/// The boxes drawn open at the end of the last frame.
std::vector<ConfirmBoxDelegatorBase*>& OpenBoxes() {
    static std::vector<ConfirmBoxDelegatorBase*> open;
    return open;
}

// Encodes a glyph of up to 0xFFFF as one to three UTF-8 bytes; 0xF101, for example, gives EF 84
// 81.
std::string Utf8(unsigned glyph) {
    std::string text;
    if (glyph < 0x80) {
        text += static_cast<char>(glyph);
    } else if (glyph < 0x800) {
        text += static_cast<char>(0xC0 | (glyph >> 6));
        text += static_cast<char>(0x80 | (glyph & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (glyph >> 12));
        text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (glyph & 0x3F));
    }
    return text;
}

// ImGui takes the window's identity from the "###" part alone, so a title that changes, or is
// translated anew, does not close an open popup.
std::string Label(ConfirmBoxDelegatorBase& box) {
    std::string label = box.icon() ? Utf8(box.icon()) + "  " : std::string();
    return label + box.title() + "###confirm.box." + std::to_string(box.id);
}

} // namespace

void ConfirmBoxDelegatorBase::resolveButtons(int& result) {
    if (flags & NoButtons) return;
    ImGui::Spacing();
    const bool cancel = !(flags & NoCancelButton);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    // With 300 pixels available and a spacing of 8, two buttons get 146 each; a lone Confirm takes
    // all 300.
    const float buttonWidth = cancel ? (available - spacing) * 0.5f : available;
    if (cancel) {
        std::string label = std::string(Localize("Cancel")) + "###button.cancel";
        if (ImGui::Button(label.c_str(), ImVec2(buttonWidth, 0.0f))) result = 1;
        ImGui::SameLine();
    }
    // Asked once and kept, so that BeginDisabled and EndDisabled stay paired; a disabled button
    // never reports a press, so the result cannot become 2.
    const bool enabled = isConfirmEnabled();
    if (!enabled) ImGui::BeginDisabled();
    std::string label = std::string(Localize("Confirm")) + "###button.confirm";
    if (ImGui::Button(label.c_str(), ImVec2(buttonWidth, 0.0f))) result = 2;
    if (!enabled) ImGui::EndDisabled();
}

ConfirmBoxDelegatorBase* ConfirmBoxes::Find(std::uint32_t id) {
    for (const auto& box : Boxes()) {
        if (box->id == id) return box.get();
    }
    return nullptr;
}

ConfirmBoxDelegatorBase* ConfirmBoxes::Register(std::unique_ptr<ConfirmBoxDelegatorBase> box) {
    Boxes().push_back(std::move(box));
    return Boxes().back().get();
}

std::size_t ConfirmBoxes::Count() {
    return Boxes().size();
}

void ConfirmBoxes::Clear() {
    // The open list holds raw pointers to the owned boxes, so it must be emptied along with them.
    OpenBoxes().clear();
    Boxes().clear();
}

namespace {

struct Closed {
    ConfirmBoxDelegatorBase* box;
    int result;
};

/// Draws the boxes from index `first` on. A box opened while another is open is drawn inside
/// it, so that modals stack instead of replacing one another.
void RenderFrom(std::size_t first, std::vector<ConfirmBoxDelegatorBase*>& drawn,
                std::vector<Closed>& closed) {
    auto& boxes = Boxes();
    for (std::size_t i = first; i < boxes.size(); ++i) {
        ConfirmBoxDelegatorBase* box = boxes[i].get(); // stable while the list grows
        std::string label = Label(*box);
        // The request is used up here, at the same popup depth as the BeginPopupModal below; ImGui
        // derives popup ids from the enclosing window, so opening at another depth would not
        // match.
        if (box->flags & ConfirmBoxDelegatorBase::OpenRequested) {
            box->flags &= ~static_cast<std::uint32_t>(ConfirmBoxDelegatorBase::OpenRequested);
            ImGui::OpenPopup(label.c_str());
        }
        ImGui::SetNextWindowSize(ImVec2(box->width, 0.0f));
        if (!ImGui::BeginPopupModal(label.c_str(), nullptr, ImGuiWindowFlags_NoResize)) continue;
        drawn.push_back(box);
        int result = 0;
        box->onRender();
        box->resolveButtons(result);
        // The default buttons give 1 or 2; a 3 has to come from an override. Any other value
        // leaves the box open.
        if (result >= 1 && result <= 3) {
            ImGui::CloseCurrentPopup();
            closed.push_back({box, result});
        }
        // The nested call draws all later boxes before EndPopup, including one that onRender has
        // just registered, hence the return instead of another round of the loop.
        RenderFrom(i + 1, drawn, closed);
        ImGui::EndPopup();
        return;
    }
}

} // namespace

void RenderConfirmBoxes() {
    std::vector<ConfirmBoxDelegatorBase*> drawn;
    std::vector<Closed> closed;
    RenderFrom(0, drawn, closed);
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
    for (ConfirmBoxDelegatorBase* box : open) {
        // The box may have been deleted since the last frame, so its pointer is only compared, and
        // not followed, until it is found among the registered ones.
        bool registered = std::any_of(Boxes().begin(), Boxes().end(),
                                      [box](const auto& b) { return b.get() == box; });
        bool wasDrawn = std::find(drawn.begin(), drawn.end(), box) != drawn.end();
        if (registered && !wasDrawn && !isClosed(box)) {
            box->flags |= ConfirmBoxDelegatorBase::OpenRequested;
            stillOpen.push_back(box);
        }
    }
    // Stored before the callbacks run, so that a callback that clears the boxes also empties the
    // current list.
    open = std::move(stillOpen);
    auto& boxes = Boxes();
    for (const Closed& entry : closed) {
        entry.box->onClose(entry.result);
        if (entry.box->closeCallback) entry.box->closeCallback(entry.result);
        if (entry.box->flags & ConfirmBoxDelegatorBase::KeepAfterClose) continue;
        // Searched afresh after the callbacks, because a box registered by them can move the
        // list's elements and invalidate earlier iterators.
        for (auto it = boxes.begin(); it != boxes.end(); ++it) {
            if (it->get() == entry.box) {
                std::erase(OpenBoxes(), entry.box);
                boxes.erase(it);
                break;
            }
        }
    }
}

} // namespace Tarn::Studio
