/*
 * Turns a drag over a hierarchy row into a marker and, on release, into a reorder or move of
 * items, layers, stages and stage groups. A row first asks which drops it permits, then `update`
 * derives the side from the pointer and draws the mark. Once a target is set, the matching drop
 * function converts row and side into a list index. Index arithmetic for a move within one list is
 * shared, and a result that equals the present place returns false before any edit is issued.
 */
#include "Tarn/Studio/IntegrationUI/Windows/DropIndicator.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/Notifications.h"

#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::uint32_t kRouteGraphElement = 0x1000000;

// Linear search that gives -1 when the object is absent. Callers compare the result as a signed
// number before casting it to the unsigned index the edit helpers take.
template <class T> long long IndexIn(const std::vector<T*>& list, const T* object) {
    auto found = std::find(list.begin(), list.end(), object);
    return found != list.end() ? static_cast<long long>(found - list.begin()) : -1;
}

// The row lies in the dragged object's subtree (the object itself included).
bool InsideSubtree(const StageGroupable* row, const StageGroupable* dragged) {
    // Climbs the parent links from the row to the root, so the cost is the nesting depth and not
    // the size of the subtree.
    for (const StageGroupable* node = row; node != nullptr; node = node->stageGroup) {
        if (node == dragged) return true;
    }
    return false;
}

// Tells the author why the drop did nothing.
bool Refuse(const Item* dragged, const Layer* target, const char* reason) {
    Logger::Instance().Log(LogLevel::Warning, "HierarchyWindow::Drop() -> {} : {} -> {}", reason,
                           dragged->displayName(), target->displayName());
    // The reason serves both as log text and as localization key. The constant false lets a caller
    // return this call directly as its own result.
    PushNotification(kNotifyWarning, Localize(reason),
                     std::string(dragged->displayName()) + " -> " + target->displayName());
    return false;
}

} // namespace

const char* ItemMoveRefusal(const Item* dragged, const Layer* target) {
    // Null here means "no objection", also for missing arguments, so callers must check for null
    // objects themselves before they act on the answer.
    if (dragged == nullptr || target == nullptr || dragged->GetParent() == target) return nullptr;
    if ((dragged->state & kRouteGraphElement) != 0)
        return "A route-graph element stays in its layer";
    if (!Layer::AcceptsItemKind(target, dragged->itemType)) {
        return "This layer does not take items of this kind";
    }
    return nullptr;
}

int DropIndicator::SideOf(float pointerY, float top, float bottom, int allow) {
    // Row 100 to 120 with both flags: the middle is 110 and the band 7, so y below 104 gives -1,
    // above 117 gives +1, and between them 0. With kBeside alone the band is 0 and the two tests
    // overlap by one pixel, so 0 cannot come out.
    if ((allow & kBeside) == 0) return 0;
    const float middle = (top + bottom) * 0.5f;
    const float band = (allow & kOnto) != 0 ? 0.35f * (bottom - top) : 0.0f;
    if (pointerY < middle - band + 1.0f) return -1;
    if (pointerY > middle + band) return 1;
    return 0;
}

void DropIndicator::update(const char* name, Identifiable* draggedObject,
                           Identifiable* targetObject, int allow) {
    // A null name keeps the payload text of the previous call.
    if (name != nullptr) payload = name;
    dragged = draggedObject;
    target = targetObject;
    // The rectangle belongs to the last submitted ImGui item, so the row must be the latest item
    // when this runs.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    side = SideOf(ImGui::GetIO().MousePos.y, min.y, max.y, allow);
    const float left = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 highlight = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    if (side != 0) {
        lineY = side < 0 ? min.y : max.y;
        draw->AddLine(ImVec2(left, lineY), ImVec2(right, lineY), highlight, 1.0f);
    } else if ((allow & kOnto) != 0) {
        lineY = min.y;
        draw->AddRectFilled(ImVec2(left, min.y), ImVec2(right, max.y),
                            ImGui::GetColorU32(ImGuiCol_NavHighlight, 0.25f));
    }
}

long long SameListDropIndex(long long draggedIndex, long long targetIndex, int side) {
    // Taking the dragged row out shifts later rows up by one. Dragging index 1 below index 3 gives
    // 3 - 1 + 1 = 3, and above it 2; dragging index 3 above index 1 gives 1.
    const long long index = targetIndex - (draggedIndex < targetIndex ? 1 : 0) + (side > 0 ? 1 : 0);
    return std::max(index, 0LL);
}

bool DropItemOnItem(Item* dragged, Item* target, int side) {
    if (dragged == nullptr || target == nullptr || dragged == target) return false;
    Layer* layer = target->GetParent();
    if (layer == nullptr) return false;
    const long long targetIndex = IndexIn(layer->items, target);
    if (targetIndex < 0) return false;
    long long index = 0;
    if (dragged->GetParent() == layer) {
        const long long draggedIndex = IndexIn(layer->items, dragged);
        index = SameListDropIndex(draggedIndex, targetIndex, side);
        // Dropping on the near edge of a neighbour changes nothing: index 2 dropped above index 3
        // gives 3 - 1 = 2.
        if (index == draggedIndex) return false;
    } else {
        if (const char* refusal = ItemMoveRefusal(dragged, layer)) {
            return Refuse(dragged, layer, refusal);
        }
        // Coming from another layer, the item leaves no gap in this list, so the target's index
        // needs no correction.
        index = targetIndex + (side > 0 ? 1 : 0);
    }
    return ReorderItem(layer, dragged, static_cast<std::uint64_t>(index), false);
}

bool DropItemOnLayer(Item* dragged, Layer* target) {
    if (dragged == nullptr || target == nullptr) return false;
    if (const char* refusal = ItemMoveRefusal(dragged, target)) {
        return Refuse(dragged, target, refusal);
    }
    const long long last = std::max<long long>(static_cast<long long>(target->items.size()) - 1, 0);
    if (dragged->GetParent() == target && IndexIn(target->items, dragged) == last) return false;
    return ReorderItem(target, dragged, static_cast<std::uint64_t>(last), false);
}

bool DropLayerOnLayer(Layer* dragged, Layer* target, int side) {
    if (dragged == nullptr || target == nullptr || dragged == target) return false;
    Stage* stage = target->stage;
    // Layers are reordered only within their own stage; a layer of another stage is turned down
    // without a message.
    if (stage == nullptr || dragged->stage != stage) return false;
    const long long draggedIndex = IndexIn(stage->layers, dragged);
    const long long targetIndex = IndexIn(stage->layers, target);
    if (draggedIndex < 0 || targetIndex < 0) return false;
    const long long index = SameListDropIndex(draggedIndex, targetIndex, side);
    if (index == draggedIndex) return false;
    return ReorderLayer(stage, dragged, static_cast<std::uint64_t>(index), false);
}

int StageDropAllow(StageGroupable* dragged, StageGroupable* target) {
    if (dragged == nullptr || target == nullptr) return 0;
    // Moving a group into its own subtree would make the parent links a cycle. A drop on the
    // present parent is excluded as well.
    if (InsideSubtree(target, dragged) || target == dragged->stageGroup) return 0;
    const bool sameKind = dragged->isStage() == target->isStage();
    if (sameKind) return DropIndicator::kOnto | DropIndicator::kBeside;
    return target->isStageGroup() ? DropIndicator::kOnto : 0;
}

bool DropStageGroupable(StageGroupable* dragged, StageGroupable* target, int side) {
    // The permission is worked out again here, so the result holds even if the caller did not ask
    // first.
    const int allow = StageDropAllow(dragged, target);
    if (allow == 0) return false;
    StageGroup* parent = target->stageGroup;
    if (side != 0 && (allow & DropIndicator::kBeside) != 0) {
        // A row without a parent has no sibling list to insert into.
        if (parent == nullptr) return false;
        const long long targetIndex = IndexIn(parent->children, target);
        if (targetIndex < 0) return false;
        if (dragged->stageGroup == parent) {
            const long long draggedIndex = IndexIn(parent->children, dragged);
            const long long index = SameListDropIndex(draggedIndex, targetIndex, side);
            if (index == draggedIndex) return false;
            return ReorderStageGroupable(dragged, static_cast<std::uint64_t>(index), false);
        }
        const long long index = targetIndex + (side > 0 ? 1 : 0);
        return MoveStageGroupable(dragged, parent, static_cast<std::uint64_t>(index), false);
    }
    // A side is left here only when the row permits no drop beside it, as with a stage over a
    // group.
    if (side != 0) return false;
    if (dragged->isStage() && target->isStage()) {
        if (parent == nullptr) return false;
        return CreateStageGroupFrom(target->GetOwner(), "StageGroup", parent, {dragged, target},
                                    false) != nullptr;
    }
    if (StageGroup* group = target->asStageGroup()) {
        // The cast of -1 yields the largest 64-bit index, which stands for the end of the group.
        return MoveStageGroupable(dragged, group, static_cast<std::uint64_t>(-1), false);
    }
    return false;
}

} // namespace Tarn::Studio::IntegrationUI
