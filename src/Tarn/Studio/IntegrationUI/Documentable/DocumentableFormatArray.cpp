/*
 * Edits, reads and writes a list whose cells share one element format, to which the work on a
 * single cell is handed, so nested arrays work by recursion. While the editor draws its elements
 * it only notes a removal or a drop, and it changes the list after the loop, which keeps the
 * indices valid until then. A drag carries the address of the value being drawn, which confines a
 * drop to its own list. Default elements are cells of their own, cloned into a value when no JSON
 * is given.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatArray.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableSchema.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"
#include "Tarn/Studio/Widgets/LocalizedLabel.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

using List = DocumentableValue::List;

DocumentableFormatArray::DocumentableFormatArray(const DocumentableKeyDescriptor& key,
                                                 const nlohmann::ordered_json& elementSchema)
    : DocumentableFormatBase(key), mElement(DocumentableSchema::buildFormat("", elementSchema)) {}

// The element format and the default list are both cloned, so a copy and its source can be
// destroyed in either order.
DocumentableFormatArray::DocumentableFormatArray(const DocumentableFormatArray& other)
    : DocumentableFormatBase(other), mElement(other.mElement ? other.mElement->clone() : nullptr),
      mDefaults(other.mDefaults ? other.mDefaults->clone() : nullptr) {}

// Defined here because the header only forward-declares DocumentableValue, and unique_ptr needs
// the complete type to delete it.
DocumentableFormatArray::~DocumentableFormatArray() = default;

void DocumentableFormatArray::setDefaultElements(const nlohmann::json& array) {
    if (mDefaults != nullptr || mElement == nullptr) {
        return;
    }
    // Set before the array check, so a schema value that is not an array also counts as the one
    // fill and leaves an empty default list.
    mDefaults = std::make_unique<DocumentableValue>();
    List* list = mDefaults->emplaceList();
    if (!array.is_array()) {
        return;
    }
    list->reserve(array.size());
    for (const auto& element : array) {
        if (element.is_object() && element.contains("//template")) {
            continue;
        }
        auto cell = std::make_unique<DocumentableValue>();
        // The result is not used: an element that does not fit is still added, with whatever the
        // element format left in its cell.
        mElement->deserialize(cell.get(), &element);
        list->push_back(std::move(cell));
    }
}

bool DocumentableFormatArray::applyMove(DocumentableValue* value, const PendingMove& move) {
    List* list = value != nullptr ? value->get<List>() : nullptr;
    const int size = list != nullptr ? static_cast<int>(list->size()) : 0;
    int target = move.target;
    // A PendingMove that no drop has filled in has target -1 and ends here, so the editor can call
    // this on each frame it draws.
    if (target < 0 || target >= size || move.source < 0 || move.source >= size ||
        move.source == target) {
        return false;
    }
    // Ownership is taken out first, since the erase would otherwise destroy the element.
    std::unique_ptr<DocumentableValue> cell = std::move((*list)[move.source]);
    list->erase(list->begin() + move.source);
    // Taking the cell out shifts the later ones down by one, so a target beyond the source has to
    // follow. With A B C D, source 0 and target 2, the target becomes 1: "before" gives B A C D
    // and "after" gives B C A D. Moving 3 before 1 needs no shift and gives A D B C.
    if (move.source < target) {
        --target;
    }
    list->insert(list->begin() + target + (move.after ? 1 : 0), std::move(cell));
    return true;
}

void DocumentableFormatArray::moveDropTarget(PendingMove* move, const DocumentableValue* list,
                                             int index) const {
    if (!ImGui::BeginDragDropTarget()) {
        return;
    }
    // Accepting before delivery returns the payload while the mouse is still hovering, which the
    // insertion marker needs. The other two flags turn off ImGui's own highlight and tooltip.
    const ImGuiDragDropFlags flags = ImGuiDragDropFlags_AcceptBeforeDelivery |
                                     ImGuiDragDropFlags_AcceptNoDrawDefaultRect |
                                     ImGuiDragDropFlags_AcceptNoPreviewTooltip;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayloadType, flags);
    // An element dragged from another array (another list) is not a move of this one.
    if (payload == nullptr || payload->DataSize != sizeof(MovePayload) ||
        static_cast<const MovePayload*>(payload->Data)->list != list) {
        ImGui::EndDragDropTarget();
        return;
    }
    const int source = static_cast<const MovePayload*>(payload->Data)->index;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The half of the item under the mouse decides the side. For an item from y 100 to 140, a
    // mouse at 125 is past the middle at 120, so the element goes after it and the marker is drawn
    // at 140.
    const bool after = ImGui::GetIO().MousePos.y >= (min.y + max.y) * 0.5f;
    const float markerY = after ? max.y : min.y;
    if (payload->IsDelivery()) {
        *move = PendingMove{source, index, after};
    } else {
        // Hovering leaves no move pending; the release of the mouse button is what fills one in.
        move->target = -1;
        const float x = ImGui::GetCursorScreenPos().x;
        ImGui::GetWindowDrawList()->AddRectFilled(
                ImVec2(x, markerY), ImVec2(x + ImGui::GetContentRegionAvail().x, markerY + 1.0f),
                ImGui::GetColorU32(ImGuiCol_ButtonActive), 0.0f);
    }
    ImGui::EndDragDropTarget();
}

namespace {

// Makes the last drawn item draggable. ImGui copies the payload bytes, so a local struct is
// enough. The drop target compares the list pointer as an identity and does not dereference it.
void MoveDragSource(const DocumentableValue* list, int index) {
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        const DocumentableFormatArray::MovePayload payload{list, index};
        ImGui::SetDragDropPayload(DocumentableFormatArray::kPayloadType, &payload, sizeof(payload));
        ImGui::EndDragDropSource();
    }
}

} // namespace

bool DocumentableFormatArray::renderEditable(DocumentableValue* value) const {
    if (!CollapsingHeaderLocalized(mLabel.c_str(), (mOptions & Closed) == 0)) {
        return false;
    }
    // The early returns come before the first push, so ImGui's ID, indent and colour stacks stay
    // balanced.
    List* list = value != nullptr ? value->get<List>() : nullptr;
    if (list == nullptr || mElement == nullptr) {
        return false;
    }
    const float indent = ImGui::GetStyle().IndentSpacing;
    int removal = -1;
    PendingMove move;
    ImGui::PushID(this);
    ImGui::Indent(indent);
    const bool headers = (mOptions & (Headers | HeadersClosed)) != 0;
    ImVec4 panel = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    panel.w = 0.25f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panel);
    const bool fixed = (mOptions & Fixed) != 0;
    const float frame = ImGui::GetFrameHeight();

    for (int j = 0; j < static_cast<int>(list->size()); ++j) {
        DocumentableValue* cell = (*list)[j].get();
        // The cell's address serves as the ID, so widget state such as an open header follows an
        // element when it is moved.
        ImGui::PushID(cell);
        if (headers) {
            // An element that is itself a list starting with a string is captioned by that string:
            // "Door" at index 2 shows "Door (#2)", other elements show "#2". ImGui takes the ID
            // from "###" onwards, so a header keeps its state when the text or the index changes.
            char* caption = Tarn::NextScratchBuffer();
            const List* fields = cell != nullptr ? cell->get<List>() : nullptr;
            const std::string* first = fields != nullptr && !fields->empty() && (*fields)[0]
                                               ? (*fields)[0]->get<std::string>()
                                               : nullptr;
            if (first != nullptr) {
                std::snprintf(caption, 512, "%s (#%d)###header", first->c_str(), j);
            } else {
                std::snprintf(caption, 512, "#%d###header", j);
            }
            const bool open =
                    ImGuiEx::SectionHeader(caption, (mOptions & HeadersClosed) == 0, 0.0f);
            if (!fixed) {
                moveDropTarget(&move, value, j);
                MoveDragSource(value, j);
            }
            // A closed header skips the body and the remove button with it, but the cell's ID
            // still has to be popped.
            if (!open) {
                ImGui::PopID();
                continue;
            }
        }
        // The drag handle is laid over the left margin after the panel, as its height is not known
        // before the panel has been drawn. It returns to this position to do so.
        const ImVec2 start = ImGui::GetCursorPos();
        ImGuiEx::BeginGroupPanel(ImVec2(indent, indent));
        if (!fixed && !headers) {
            ImGui::Indent(frame);
            mElement->renderEditable(cell);
            ImGui::Unindent(frame);
            ImGuiEx::EndGroupPanel();
            const ImVec2 end = ImGui::GetCursorPos();
            const float height = ImGui::GetItemRectSize().y;
            ImGui::SetCursorPos(start);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
            ImGui::Button(kIconDragHandle, ImVec2(frame, height));
            ImGui::PopStyleColor(3);
            moveDropTarget(&move, value, j);
            MoveDragSource(value, j);
            // Back below the panel, or the next element would be drawn over this one.
            ImGui::SetCursorPos(end);
        } else {
            mElement->renderEditable(cell);
            ImGuiEx::EndGroupPanel();
        }
        if (!fixed) {
            const ImVec2 end = ImGui::GetCursorPos();
            ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMax().x - frame, start.y));
            if (ImGuiEx::CloseButton("###button.remove")) {
                // Only noted, because erasing now would shift the elements still to be drawn.
                removal = j;
            }
            ImGui::SetCursorPos(end);
        }
        ImGui::PopID();
    }

    if (!fixed) {
        char* caption = Tarn::NextScratchBuffer();
        std::snprintf(caption, 512, "%s %s###button.append", kIconAppend, Localize("Append"));
        if (ImGui::Button(caption, ImVec2(ImGui::GetContentRegionAvail().x, 0.0f))) {
            // The new slot takes over the cell that createValue returns. Adding at the end does
            // not disturb a removal or move noted above.
            list->emplace_back(mElement->createValue(nullptr));
        }
    }
    ImGui::Unindent(indent);
    ImGui::PopID();
    if (removal >= 0 && removal < static_cast<int>(list->size())) {
        list->erase(list->begin() + removal);
    }
    applyMove(value, move);
    ImGui::PopStyleColor();
    return true;
}

namespace {

// Serves both JSON types. Without a list or an element format, out is left as it was and the
// result is true.
template <typename J>
bool WriteArray(J& out, const DocumentableFormatBase* element, const DocumentableValue* value) {
    const List* list = value != nullptr ? value->get<List>() : nullptr;
    if (list == nullptr || element == nullptr) {
        return true;
    }
    out = J::array();
    bool ok = true;
    for (const auto& cell : *list) {
        // A null slot is added first so that the element can write in place; one that fails
        // without writing stays null.
        out.push_back(nullptr);
        // The call stands before "&& ok", so elements after a failure are still written, while a
        // single failure makes the whole result false.
        ok = element->serialize(out.back(), cell.get()) && ok;
    }
    return ok;
}

} // namespace

bool DocumentableFormatArray::serialize(nlohmann::ordered_json& out,
                                        const DocumentableValue* value) const {
    return WriteArray(out, mElement.get(), value);
}

bool DocumentableFormatArray::serialize(nlohmann::json& out, const DocumentableValue* value) const {
    return WriteArray(out, mElement.get(), value);
}

bool DocumentableFormatArray::deserialize(DocumentableValue* value,
                                          const nlohmann::json* json) const {
    if (value == nullptr) {
        return false;
    }
    List* list = value->emplaceList();
    list->clear();
    if (mElement == nullptr) {
        return true;
    }
    // No JSON at all means the default list, cloned so that edits do not reach the defaults. A
    // JSON null, in contrast, gives an empty list below.
    if (json == nullptr) {
        if (const List* defaults = mDefaults ? mDefaults->get<List>() : nullptr) {
            list->reserve(defaults->size());
            for (const auto& cell : *defaults) {
                list->push_back(cell->clone());
            }
        }
        return true;
    }
    bool ok = true;
    auto append = [&](const nlohmann::json& item) {
        auto cell = std::make_unique<DocumentableValue>();
        ok = mElement->deserialize(cell.get(), &item) && ok;
        list->push_back(std::move(cell));
    };
    // An object contributes its member values without their keys, and a lone scalar becomes a list
    // of one: 5 reads like [5].
    if (json->is_array() || json->is_object()) {
        for (const auto& item : *json) {
            append(item);
        }
    } else if (!json->is_null()) {
        append(*json);
    }
    return ok;
}

} // namespace Tarn::Studio::IntegrationUI
