// The object widgets of the inspectors: combos over document objects, assets and coordinate
// systems, the joint picker, the asset browser row, the context popup and the identity header.
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FinderContextRenderUI.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <math/mat4.h>
#include <math/vec3.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

namespace {

const ImVec4 kObjectWarningColor(1.0f, 1.0f, 0.0f, 1.0f);

bool HasWarning(const Identifiable* object) { return object != nullptr && object->hasIssue(); }

/// Draws a text over the preview area of the combo drawn last.
void DrawPreview(const char* text, const ImVec4& color) {
    ImGuiEx::BeginOverlay();
    ImGuiEx::TextBox(text, nullptr, &color);
    ImGuiEx::EndOverlay();
}

using ObjectFinder = Impl::FinderContextRenderUI<Identifiable>;

/// The live identifiables among document objects, as candidates of an object finder.
std::vector<Identifiable*> Candidates(Statable* const* objects, std::size_t count) {
    std::vector<Identifiable*> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Statable* object = objects[i];
        // Null and dead entries are dropped before asIdentifiable is called, and objects that are
        // not identifiable drop out after it, so the result can be shorter than count.
        if (object == nullptr || !ReferenceInfo::IsAlive(object)) continue;
        if (Identifiable* identifiable = object->asIdentifiable()) out.push_back(identifiable);
    }
    return out;
}

/// What every object picker hands its finder.
ObjectFinder::Request ObjectRequest(const char* label, Identifiable* current,
                                    const ObjectFilter& filter, const char* noneText,
                                    bool allowNone) {
    ObjectFinder::Request request;
    request.label = label;
    request.committed = current;
    request.predicate = filter;
    request.noneText = noneText != nullptr ? noneText : "";
    request.allowNone = allowNone;
    return request;
}

/// An object picker over its finder: the given candidates, or with none the project's objects
/// of the type.
bool PickObject(ObjectFinder::Request& request, Identifiable** out) {
    Identifiable* picked = nullptr;
    // Until the finder reports a pick, *out stays untouched, so a caller can pass the address of
    // its current value each frame. Picking the none row also returns true, with null written.
    if (!ObjectFinder::Pick(request, &picked)) return false;
    if (out != nullptr) *out = picked;
    return true;
}

Project* CurrentProject() { return DocumentContext::Instance().GetCurrentProject(); }

/// The glyph of an asset kind in the asset browser.
const char* AssetKindGlyph(std::int32_t type) {
    switch (type) {
    case kAssetTexture: return kIconTextureAsset;
    case kAssetIBL: return kIconIBLAsset;
    case kAssetModel: return kIconModelAsset;
    case kAssetPointCloud: return kIconPointCloudAsset;
    case kAssetStreetView: return kIconStreetViewAsset;
    case kAssetVectorMap: return kIconList;
    case kAssetAudio: return kIconAudioAsset;
    case kAssetVideo: return kIconVideoAsset;
    case kAssetAtlas: return kIconAtlasAsset;
    case kAssetHeightField: return kIconHeightFieldAsset;
    default: return "";
    }
}

} // namespace

bool IsSelectableObject(const Identifiable* object) { return IsAliveAndVisible(object); }

void InputItemPosition(Item* item) {
    using filament::math::double3;
    if (item == nullptr) return;
    const double3 position(item->worldPositionF());
    const double values[3] = {position.x, position.y, position.z};
    double typed[3] = {0.0, 0.0, 0.0};
    // Typing "10, 20, 5" as east, north and height arrives in scene axes as (10, 5, -20). With the
    // item at (8, 5, -20) the offset below is (2, 0, 0). A frame without a typed coordinate ends
    // here with nothing queued.
    if (!InputCoordinate(values, typed)) return;
    // The offset from where the item is, in full precision: the row shows single precision.
    const double3 offset = double3(typed[0], typed[1], typed[2]) - item->worldPosition();
    // A plan item is moved through its plan object, with the offset in double precision. Other
    // items take a float3; narrowing after the subtraction rounds only the distance moved, not the
    // two coordinates.
    if (Plan::Object* object = item->planObject()) {
        QueueEdit<CommandPlanObjectTranslate>(false, object, offset);
    } else {
        QueueEdit<CommandItemTranslate>(false, item, filament::math::float3(offset));
    }
}

bool ObjectCombo(const char* label, Statable* const* objects, std::size_t count,
                 Identifiable* current, Identifiable** out, const ObjectFilter& filter,
                 const char* noneText, bool allowNone) {
    const std::vector<Identifiable*> candidates = Candidates(objects, count);
    ObjectFinder::Request request = ObjectRequest(label, current, filter, noneText, allowNone);
    // The request points into candidates, so that vector has to stay alive until PickObject
    // returns.
    request.source = candidates.data();
    request.sourceCount = candidates.size();
    return PickObject(request, out);
}

bool ItemCombo(std::type_index kind, const char* label, Identifiable* current, Identifiable** out,
               const ObjectFilter& filter, const char* noneText, bool allowNone) {
    ObjectFinder::Request request = ObjectRequest(label, current, filter, noneText, allowNone);
    request.type = kind;
    return PickObject(request, out);
}

bool ObjectComboWithButton(const char* label, Statable* const* objects, std::size_t count,
                           Identifiable** value, const ObjectFilter& filter, const char* noneText,
                           bool allowNone) {
    ImGui::PushID(label);
    // Zero horizontal spacing makes the button and the combo touch; the vertical spacing is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    const float width = ImGui::CalcItemWidth();
    const float x0 = ImGui::GetCursorPosX();
    const float side = ImGui::GetFrameHeight();
    const bool pressed = ImGui::Button(kIconEdit, ImVec2(side, 0.0f));
    ImGui::SameLine();
    // What the button used is taken off the ordinary width: with a width of 200 and a frame height
    // of 20 the combo gets 180, so the pair ends where a plain field would.
    ImGui::SetNextItemWidth(width - (ImGui::GetCursorPosX() - x0));
    // The current object is read from *value and a pick is written back there, so value must not
    // be null. The combo's result is dropped: the function returns the button press, and a pick
    // shows only as a changed *value.
    ObjectCombo(label, objects, count, *value, value, filter, noneText, allowNone);
    ImGui::PopStyleVar();
    ImGui::PopID();
    return pressed;
}

bool ItemComboWithButton(std::type_index kind, const char* label, Identifiable** value,
                         const ObjectFilter& filter, const char* noneText, bool allowNone) {
    Project* project = CurrentProject();
    const ObjectTypeIndex::ObjectList* list =
            project != nullptr ? project->changes.Objects(kind) : nullptr;
    return ObjectComboWithButton(label, list != nullptr ? list->data() : nullptr,
                                 list != nullptr ? list->size() : 0, value, filter, noneText,
                                 allowNone);
}

bool StageCombo(const char* label, Stage* current, Stage** out, const ObjectFilter& filter,
                const char* noneText) {
    Identifiable* picked = nullptr;
    // The finder deals in Identifiable pointers and a Stage** cannot stand in for an
    // Identifiable**, so the pick lands in a local and is converted afterwards.
    if (!ItemCombo(typeid(Stage), label, current, &picked, filter, noneText, true)) return false;
    if (out != nullptr) *out = picked != nullptr ? picked->asStage() : nullptr;
    return true;
}

bool AssetCombo(const char* label, Asset* current, Asset** out, const ObjectFilter& filter,
                const char* noneText, bool allowNone) {
    Project* project = CurrentProject();
    std::vector<Identifiable*> assets;
    // An array of Asset pointers cannot be read as an array of Identifiable pointers, so each one
    // is converted into a new vector. The request points into it, so it has to last until
    // PickObject returns.
    if (project != nullptr) assets.assign(project->assets.begin(), project->assets.end());
    Asset* dropped = nullptr;
    ObjectFinder::Request request = ObjectRequest(label, current, filter, noneText, allowNone);
    request.source = assets.data();
    request.sourceCount = assets.size();
    // While closed the frame takes an asset dragged from the asset browser, previewing it.
    request.whileClosed = [&] {
        bool hovering = false;
        if (!ImGui::BeginDragDropTarget()) return false;
        // AcceptBeforeDelivery hands over the payload while the mouse button is still down, which
        // makes the preview possible; IsDelivery then tells a drop from hovering. The other two
        // flags switch off ImGui's own highlight and the drag tooltip.
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
                "asset.deploy", ImGuiDragDropFlags_AcceptBeforeDelivery |
                                        ImGuiDragDropFlags_AcceptNoDrawDefaultRect |
                                        ImGuiDragDropFlags_AcceptNoPreviewTooltip);
        // The payload is the pointer stored by AssetBrowserRow, not the asset itself. Its size is
        // tested before the cast, and liveness before any other use of the asset, which may have
        // gone while the drag was under way. An empty filter accepts every asset, since calling an
        // empty std::function would throw.
        if (payload != nullptr && payload->DataSize == int(sizeof(Asset*))) {
            Asset* asset = *static_cast<Asset* const*>(payload->Data);
            if (asset != nullptr && ReferenceInfo::IsAlive(asset) && IsSelectableObject(asset) &&
                (!filter || filter(current, asset))) {
                hovering = true;
                if (payload->IsDelivery()) dropped = asset;
                DrawPreview(asset->displayName(), ImGui::GetStyle().Colors[ImGuiCol_ButtonActive]);
            }
        }
        ImGui::EndDragDropTarget();
        return hovering;
    };
    Identifiable* picked = nullptr;
    bool done = PickObject(request, &picked);
    // A drop wins over what the finder reported and counts as a pick even when it reported none.
    // The callback leaves the asset in dropped, so this test has to follow PickObject.
    if (dropped != nullptr) {
        picked = dropped;
        done = true;
    }
    if (done && out != nullptr) *out = picked != nullptr ? picked->asAsset() : nullptr;
    return done;
}

bool FilteredCombo(const char* label, const Coord::CRS* current, const Coord::CRS** out,
                   const CRSFilter& filter, const char* noneText, bool allowNone,
                   Impl::FinderContextRenderUI<const Coord::CRS>* finder) {
    using Finder = Impl::FinderContextRenderUI<const Coord::CRS>;
    // The request is filled here because ObjectRequest is fixed to Identifiable. The contract
    // matches PickObject: *out changes only in the frame of a pick.
    Finder::Request request;
    request.label = label;
    request.committed = current;
    request.predicate = filter;
    request.noneText = noneText;
    request.allowNone = allowNone;
    request.finder = finder;
    const Coord::CRS* picked = nullptr;
    if (!Finder::Pick(request, &picked)) return false;
    if (out != nullptr) *out = picked;
    return true;
}

CategorySelectorState& CategorySelectorState::Instance() {
    // The first call creates the state, and it is held through a pointer, so no destructor runs
    // for it at program exit. The reserve lets the search text grow to 256 characters without
    // reallocating.
    static CategorySelectorState* state = [] {
        auto* created = new CategorySelectorState();
        created->search.reserve(256);
        return created;
    }();
    return *state;
}

JointSelectorState& JointSelectorState::Instance() {
    static JointSelectorState* state = [] {
        auto* created = new JointSelectorState();
        created->search.reserve(256);
        return created;
    }();
    return *state;
}

void JointSelector(JointSelectorState& state, GraphNodeItem* node) {
    // Cleared before anything else, so a click is reported for one call only and a null node
    // leaves no old pick behind.
    state.picked = nullptr;
    if (node == nullptr) return;
    Project* project = node->GetOwner();
    const float height = ImGui::GetFrameHeight();
    std::uint32_t hash = 0;
    if (project != nullptr) {
        hash = ChangeTable::Combine(project->changes.StructureStamp(typeid(GraphNodeItem)),
                                    project->changes.ContentStamp(typeid(GraphNodeItem)));
    }
    ImGui::PushID("joint.selector");
    const bool edited = ImGuiEx::InputText(kIconSearch, &state.search);
    // The scan over the nodes runs only when the search text, the node or the combined stamps
    // changed; other frames draw the cached list. A new test in the loop that depends on anything
    // else must add it to this condition, or old results would stay on screen.
    if (edited || node != state.lastNode || hash != state.lastKindHash) {
        state.lastNode = node;
        state.lastKindHash = hash;
        state.candidates.clear();
        const ObjectTypeIndex::ObjectList* nodes =
                project != nullptr ? project->changes.Objects(typeid(GraphNodeItem)) : nullptr;
        if (nodes != nullptr) {
            for (Statable* object : *nodes) {
                auto* candidate = object != nullptr && ReferenceInfo::IsAlive(object)
                                          ? object->asIdentifiable()
                                          : nullptr;
                GraphNodeItem* other =
                        candidate != nullptr ? candidate->asGraphNodeItem() : nullptr;
                if (other == nullptr || !IsSelectableObject(other)) continue;
                if (other->transitType != node->transitType) continue;
                // Nodes under the same parent are left out, and that also removes the node itself.
                if (other->GetParent() == node->GetParent()) continue;
                // The search is a case-sensitive substring test: "ab" finds "Lab 2" but not "AB
                // 2".
                if (!state.search.empty() &&
                    std::string_view(other->displayName()).find(state.search) ==
                            std::string_view::npos) {
                    continue;
                }
                state.candidates.push_back(other);
            }
        }
    }
    if (BeginPickerList()) {
        for (GraphNodeItem* candidate : state.candidates) {
            ImGui::PushID(candidate->GetId());
            // The selectable has no visible label and covers the row, with the text drawn over it
            // on the same line. Its "##" label is the same in each row, so the pushed node ID is
            // what tells the rows apart.
            if (ImGui::Selectable("##", false,
                                  ImGuiSelectableFlags_SpanAllColumns |
                                          ImGuiSelectableFlags_AllowItemOverlap,
                                  ImVec2(0.0f, height))) {
                state.picked = candidate;
            }
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            Stage* stage = candidate->stage();
            const char* stageName = stage != nullptr ? stage->displayName() : "";
            if (!candidate->GetName().empty()) {
                ImGui::Text("%s [%s]", candidate->GetName().c_str(), stageName);
            } else {
                ImGui::Text("#%d [%s]", candidate->GetId(), stageName);
            }
            ImGui::PopID();
        }
    }
    EndPickerList();
    ImGui::PopID();
}

bool PointerContextPopup(const void* pointer) {
    char id[32];
    std::snprintf(id, sizeof id, "%p", pointer);
    // The style goes in before the popup begins so that its window is laid out with it. When the
    // popup is closed the variables are popped here; when it is open they stay for its contents,
    // and the caller pops them after EndPopup.
    ImGuiEx::PushCompactSpacing(ImGui::GetFrameHeight());
    if (ImGui::BeginPopupContextItem(id)) return true;
    ImGuiEx::PopStyleVars();
    return false;
}

bool AssetBrowserRow(Asset* asset, void (*contextMenu)(Asset*)) {
    if (asset == nullptr) return false;
    ImGui::PushID(asset);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float pad = style.FramePadding.x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // An empty item as wide as the row is laid down first to catch the mouse. The hover tests, the
    // drag source and the popup below refer to it as the last item, so the glyph and name are
    // drawn over it only at the end.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight()));
    ImGui::EndGroup();
    const bool hovered = ImGui::IsItemHovered();
    const bool released = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    const bool held = hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    ImU32 fill = 0;
    // The strongest state wins: held, then hovered, then selected, in white at alpha 0x33, 0x26
    // and 0x1A, that is 51, 38 and 26 of 255, or about 20, 15 and 10 percent. A selected row under
    // the mouse thus shows the hover fill.
    if (held) fill = 0x33FFFFFF;
    else if (hovered) fill = 0x26FFFFFF;
    else if ((asset->GetState() & Statable::kSelected) != 0) fill = 0x1AFFFFFF;
    if (fill != 0) {
        ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                  fill);
    }
    // The row item has no ID, and ImGui takes such an item as a drag source only with
    // SourceAllowNullID.
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
        ImGui::Text("%s %s", AssetKindGlyph(asset->assetType), asset->displayName());
        Asset* payload = asset;
        // ImGui copies the bytes, so the address of a local is enough. What travels is the
        // pointer, in the size AssetCombo checks for.
        ImGui::SetDragDropPayload("asset.deploy", &payload, sizeof payload);
        ImGui::EndDragDropSource();
    }
    if (PointerContextPopup(asset)) {
        if (contextMenu != nullptr) contextMenu(asset);
        ImGui::EndPopup();
        ImGuiEx::PopStyleVars();
    }
    ImGui::SetCursorScreenPos(ImVec2(start.x + 2.0f * pad, start.y));
    if (HasWarning(asset)) {
        ImGuiEx::ColoredAlignedText(kIconWarning, kObjectWarningColor);
    } else {
        ImGuiEx::AlignedText(AssetKindGlyph(asset->assetType));
    }
    ImGui::SameLine(0.0f, 2.0f * pad);
    ImGuiEx::AlignedText(asset->displayName());
    ImGui::PopID();
    return released;
}

void RenderIdentityHeader(Identifiable* object, bool showName) {
    if (object == nullptr) return;
    ImGui::LabelText(LocalizedLabel("ID"), "%d", object->GetId());
    const float rowStart = ImGui::GetCursorPosX();
    ImGui::LabelText(LocalizedLabel("UUID"), "%s", "");
    // The label was drawn with an empty value; the text box now goes back to the saved start of
    // the row, into the space left for that value.
    ImGui::SameLine(rowStart);
    const std::string uuid = EncodeBase64(object->GetUUID());
    ImGuiEx::TextBox(uuid.c_str());
    ImGui::SameLine(0.0f, 0.0f);
    ImGuiEx::PushFlatButtonColors();
    char copy[32];
    std::snprintf(copy, sizeof copy, "%s###button.uuid.copy", kIconCopy);
    if (ImGui::Button(copy, ImVec2(24.0f, 24.0f))) {
        ImGui::SetClipboardText(uuid.c_str());
    }
    ImGuiEx::PopStyleColors();
    const bool immutable = (object->GetState() & Statable::kImmutable) != 0;
    if (showName) {
        if (immutable) ImGui::BeginDisabled(true);
        // The field edits a copy, and the object's own name is left to CommitField. That call is
        // made in each frame the field is shown, with the flag telling it whether the text was
        // edited.
        std::string name = object->GetName();
        const bool edited = ImGuiEx::InputText(LocalizedLabel("Name"), &name);
        CommitField(object, &object->NameField(), name, edited, 0u, "Object - Rename");
        if (immutable) ImGui::EndDisabled();
    }
    if (immutable) ReadOnlyField(LocalizedLabel("Immutable"), Localize("True"));
}

} // namespace Tarn::Studio::IntegrationUI
