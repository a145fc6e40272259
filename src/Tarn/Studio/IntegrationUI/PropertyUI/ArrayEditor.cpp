/*
 * Draws an editable list in ImGui, with the element bodies and all changes to the data left to the
 * caller's callbacks. While the elements are drawn, a click on a delete button or a finished drop
 * is only noted; the remove and reorder callbacks run after the loop, once the ID and style stacks
 * are restored. A drag starts on an element's header, or on a handle beside its panel when there
 * are no headers, and the drop travels through the drag record to the reorder call.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/ArrayEditor.h"

#include <cstdio>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Source and target must name the same type for ImGui to match them; it allows at most 32
// characters.
constexpr const char* kPayload = "list.element.move";

// The element move of the drag under way: `to` stays -1 until a drop delivers it.
struct ArrayDragRecord {
    int from = -1;
    int to = -1;
    bool below = false;
    float lineY = 0.0f;
};

// The last item is a drag source and a drop target of element `index`.
void ElementDragAndDrop(int index, ArrayDragRecord& record) {
    // Both halves act on the item submitted last, so the call has to come straight after the
    // header or handle it belongs to.
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        const int payload = index;
        // ImGui copies the bytes, so a local variable is enough.
        ImGui::SetDragDropPayload(kPayload, &payload, sizeof payload);
        ImGui::EndDragDropSource();
    }
    if (!ImGui::BeginDragDropTarget()) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // Accepting before delivery returns the payload while the mouse still hovers, which lets the
    // insertion line follow it; that line replaces ImGui's default rectangle.
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
                kPayload, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                  ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
        if (payload->DataSize == sizeof(int)) {
            record.from = *static_cast<const int*>(payload->Data);
            record.to = -1;
            // The half under the mouse picks the side: for an item from y = 100 to 140, a mouse at
            // 125 is past the middle at 120, so below is true and the line is drawn at 140.
            record.below = ImGui::GetIO().MousePos.y >= (min.y + max.y) * 0.5f;
            record.lineY = record.below ? max.y : min.y;
            const float left = ImGuiEx::GetWindowContentMin().x;
            const float right = ImGuiEx::GetWindowContentMax().x;
            ImGui::GetWindowDrawList()->AddLine(ImVec2(left, record.lineY),
                                                ImVec2(right, record.lineY),
                                                ImGui::GetColorU32(ImGuiCol_ButtonActive));
            if (payload->IsDelivery()) record.to = index;
        }
    }
    ImGui::EndDragDropTarget();
}

} // namespace

// Returns whether the list is open, not whether anything changed. The early return comes before
// the first push, so it has nothing to undo.
bool RenderArrayEditor(const void* id, const char* label, int count,
                       const ArrayEditorOptions& options) {
    if (!ImGui::CollapsingHeader(label, options.openByDefault ? ImGuiTreeNodeFlags_DefaultOpen : 0))
        return false;
    static ArrayDragRecord drag;
    const bool reorderable = options.reorder != nullptr;
    ImGui::PushID(id);
    if (options.indent != 0.0f) ImGui::Indent(options.indent);
    ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    background.w = 0.25f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, background);
    const float square = ImGui::GetFrameHeight();
    // Held until the loop ends, so that the indexes and count stay true for the elements still to
    // be drawn.
    int removeIndex = -1;
    ArrayDragRecord delivered;
    for (int j = 0; j < count; ++j) {
        // A filtered-out element still uses up its index, so the callbacks get positions in the
        // full list.
        if (options.filter != nullptr && !options.filter(j, options.userData)) continue;
        ImGui::PushID(j);
        if (options.elementHeaders) {
            const char* name = options.elementName != nullptr
                                       ? options.elementName(j, options.userData)
                                       : nullptr;
            char header[256];
            // ImGui takes the ID from the part starting at ###, so renaming an element does not
            // lose its open state.
            if (name != nullptr) std::snprintf(header, sizeof header, "%s (#%d)###header", name, j);
            else std::snprintf(header, sizeof header, "#%d###header", j);
            const bool elementOpen = ImGui::CollapsingHeader(
                    header,
                    options.elementHeadersOpenByDefault ? ImGuiTreeNodeFlags_DefaultOpen : 0);
            if (reorderable) ElementDragAndDrop(j, drag);
            if (!elementOpen) {
                ImGui::Dummy(ImVec2(0.0f, 2.0f));
                ImGui::PopID();
                // The continue skips the end of the loop body, so the ID is popped and the drop
                // collected here as well; resetting the record keeps one drop from being delivered
                // again.
                if (drag.to >= 0) delivered = drag, drag = {};
                continue;
            }
        }
        const bool handle = !options.elementHeaders && reorderable;
        const ImVec2 panelStart = ImGui::GetCursorScreenPos();
        if (handle) ImGui::Indent(square);
        ImGuiEx::BeginGroupPanel(ImVec2(options.panelPadding, options.panelPadding));
        if (options.renderElement != nullptr) options.renderElement(j, options.userData);
        ImGuiEx::EndGroupPanel();
        // Read before the handle button becomes the last item.
        const ImVec2 panelMin = ImGui::GetItemRectMin();
        const ImVec2 panelMax = ImGui::GetItemRectMax();
        const ImVec2 after = ImGui::GetCursorScreenPos();
        if (handle) {
            ImGui::Unindent(square);
            // The handle is drawn after the panel because its height is the panel's; the cursor
            // goes back to the column the indent left free.
            ImGui::SetCursorScreenPos(ImVec2(panelStart.x, panelMin.y));
            const int colors = ImGuiEx::PushFlatButtonColors();
            char text[32];
            std::snprintf(text, sizeof text, "%s###handle", kIconDragHandle);
            ImGui::Button(text, ImVec2(square, panelMax.y - panelMin.y));
            ImGuiEx::PopStyleColors(colors);
            ElementDragAndDrop(j, drag);
        }
        if (options.remove != nullptr) {
            // Lies over the panel's top right corner: a panel ending at x = 310 with a square of
            // 20 puts the button at 290.
            ImGui::SetCursorScreenPos(ImVec2(panelMax.x - square, panelMin.y));
            const int colors = ImGuiEx::PushFlatButtonColors();
            char text[32];
            std::snprintf(text, sizeof text, "%s###button.remove", kIconDelete);
            if (ImGui::Button(text, ImVec2(square, square))) removeIndex = j;
            ImGuiEx::PopStyleColors(colors);
        }
        ImGui::SetCursorScreenPos(after);
        // ImGui wants an item after the cursor is moved by hand before it counts the new position
        // in the window's extent.
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        if (drag.to >= 0) delivered = drag, drag = {};
        ImGui::PopID();
    }
    if (options.add != nullptr) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %s###button.append", kIconAppend, Localize("Append"));
        // The negative width stretches the button towards the right edge.
        if (ImGui::Button(text, ImVec2(-1.0f, 0.0f))) options.add(options.userData);
    }
    ImGui::PopStyleColor();
    if (options.indent != 0.0f) ImGui::Unindent(options.indent);
    ImGui::PopID();
    if (removeIndex >= 0) options.remove(removeIndex, options.userData);
    // A drop on the dragged element itself changes nothing. Dropping element 3 on the lower half
    // of element 1 calls reorder with 3, 1 and true; turning that into a final position is up to
    // the callback.
    if (reorderable && delivered.to >= 0 && delivered.to != delivered.from) {
        options.reorder(delivered.from, delivered.to, delivered.below, options.userData);
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
