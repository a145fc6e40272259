/*
 * Draws the document as a tree of stage groups, stages, layers and items, or as a flat list of
 * found items while the filter has terms, and turns input on the rows into selection changes,
 * edits and posted requests. The `render` method refreshes the search list, draws the rows in a
 * scrolling child, then opens the popups that buttons asked for by flag. A row function submits
 * its tree node first, because recording, scrolling and drag and drop read the last ImGui item;
 * buttons and clicks follow. Row heights are remembered so that rows outside the view can be
 * replaced by empty space until the document or selection changes.
 */
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"
#include "Tarn/Studio/IntegrationUI/Windows/ItemSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "Tarn/Core/ColorRandomizer.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/Windows/DropIndicator.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/LayerTypeRegistry.h"
#include "Tarn/Studio/Widgets/FilterField.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// OpenOnArrow leaves clicks on the label free for selecting, AllowItemOverlap lets the buttons on
// top of the full-width row take the pointer, and NoTreePushOnOpen means that an open row needs no
// TreePop.
constexpr ImGuiTreeNodeFlags kRowFlags =
        ImGuiTreeNodeFlags_AllowItemOverlap | ImGuiTreeNodeFlags_NoTreePushOnOpen |
        ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding |
        ImGuiTreeNodeFlags_SpanFullWidth;
// The sum is 4 + 8 + 128 + 1024 + 4096. The build stops here if ImGui gives one of these flags
// another value.
static_assert(kRowFlags == 5260, "the rows' tree-node flags");

// A layer with this state bit gets no remove button.
constexpr std::uint32_t kImmutable = 0x100;
// State bit that decides which stage and layer rows are opened after a change of selection, and
// whether the front object is scrolled to.
constexpr std::uint32_t kReveal = 0x40000000;

// A row is drawn while its object lives and is not on its way out of the document.
bool Drawable(const Identifiable* object) {
    // The order matters: the object's state may be read only after it is known to be alive.
    return object != nullptr && ReferenceInfo::IsAlive(object) && (object->state & 0x10u) == 0;
}

// Lets enabled expansions draw at a point of the tree. Callers use phase 0 before an object's
// children and phase 1 after them, and the two calls must stay paired around the same rows.
void Hook(Identifiable* object, int phase) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled())
            expansion->renderHierarchyGroup(object, phase, nullptr);
    }
}

Selection* SelectionOf(const HierarchyRowContext& context) {
    return context.project != nullptr ? &context.project->selection : nullptr;
}

// Scrolls the row just drawn into the middle of the view while the selection asks for it.
void ScrollToIfRevealed(const HierarchyRowContext& context, Identifiable* object) {
    Selection* selection = SelectionOf(context);
    if (selection == nullptr || !selection->selectionChanged) return;
    // Only the front of the selection may scroll, so a selection of many objects does not pull the
    // view to several rows in one frame.
    if (selection->Front() != object || (object->state & kReveal) == 0) return;
    ImGui::SetScrollHereY(0.5f);
}

struct RowResult {
    float startX = 0.0f; ///< where the row's arrow starts
    bool open = false;
    bool hovered = false;
    bool toggled = false;
};

// Pushes three header colours that differ only in alpha. The caller has to pop them, together with
// whatever else it pushed.
void PushPanelColors(ImVec4 base, float a0, float a1, float a2) {
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(base.x, base.y, base.z, a0));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(base.x, base.y, base.z, a1));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(base.x, base.y, base.z, a2));
}

// The node's id is the fixed "##row", so the caller must have pushed an id of its own object;
// otherwise rows would share their open state.
RowResult TreeRow(const char* icon, const char* name, bool selected, bool leaf) {
    ImGuiTreeNodeFlags flags = kRowFlags;
    if (selected) flags |= ImGuiTreeNodeFlags_Selected;
    if (leaf) flags |= ImGuiTreeNodeFlags_Leaf;
    RowResult row;
    // Taken before the node is submitted, because the full-width item itself begins further left
    // than the arrow.
    row.startX = ImGui::GetCursorScreenPos().x;
    // A selected row is filled with the theme's selection colour, brighter under the pointer:
    // the panel's own faint row colours would hardly set it apart.
    if (selected) {
        const ImVec4 mark = ImGui::GetStyleColorVec4(ImGuiCol_TextSelectedBg);
        // A theme alpha of 0.5 gives 0.5, 0.65 and 0.8 for rest, hover and press; an alpha of 0.8
        // gives 0.8 and then twice the cap of 1.
        PushPanelColors(mark, mark.w, std::min(1.0f, mark.w * 1.3f), std::min(1.0f, mark.w * 1.6f));
    }
    row.open = ImGui::TreeNodeEx("##row", flags, "%s  %s", icon, name);
    if (selected) ImGui::PopStyleColor(3);
    // The row counts as hovered even under its own buttons, which is why the click handling needs
    // to know separately whether a button has the pointer.
    row.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);
    row.toggled = ImGui::IsItemToggledOpen();
    return row;
}

struct Clicks {
    bool left = false;
    bool doubled = false;
    bool right = false;
};

// Clicks on a row that no button, toggle or drag took.
Clicks RowClicks(const RowResult& row, bool buttonHovered) {
    // Only clicks whose press fell on this panel: a menu entry chosen over a row is no click.
    // Asked every frame, so that the presses are followed from the panel's first frame on.
    const bool left = ImGuiEx::IsMouseReleasedHere(ImGuiMouseButton_Left);
    const bool doubled = ImGuiEx::IsMouseDoubleClickedHere(ImGuiMouseButton_Left);
    const bool right = ImGuiEx::IsMouseReleasedHere(ImGuiMouseButton_Right);
    Clicks clicks;
    // The mouse was already queried above; returning earlier would leave gaps in the tracking of
    // presses.
    if (!row.hovered || row.toggled || buttonHovered) return clicks;
    const ImGuiIO& io = ImGui::GetIO();
    const float threshold = io.MouseDragThreshold;
    // ImGui keeps the largest distance squared, so the threshold is squared too: with a threshold
    // of 6, a press that strayed 6 pixels or more (36 squared) was a drag and does not select on
    // release.
    const bool dragged = io.MouseDragMaxDistanceSqr[0] >= threshold * threshold;
    clicks.left = left && !dragged;
    clicks.doubled = doubled;
    clicks.right = right;
    return clicks;
}

float ButtonWidth() { return ImGui::GetFrameHeight(); }

// Moves to the right end of the row, leaving room for `count` square buttons.
void AlignButtons(int count) {
    // The row spans the work rectangle, which the panels narrow; its right end holds the buttons.
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    ImGui::SameLine(0.0f, 0.0f);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    // With the right end at 300, buttons 20 wide and a count of 3, the buttons start at 240. If
    // the text already reaches further, they follow the text instead of covering it.
    const float x = right - ButtonWidth() * static_cast<float>(count);
    ImGui::SetCursorScreenPos(ImVec2(std::max(x, cursor.x), cursor.y));
}

// `hovered` is only ever set, not cleared, so one flag can gather the state of all buttons of a
// row. The closing SameLine keeps the next button adjacent, and the caller ends the line with
// NewLine.
bool SquareButton(const char* icon, const char* id, bool* hovered) {
    ImGui::PushID(id);
    const bool pressed = ImGui::Button(icon, ImVec2(ButtonWidth(), ImGui::GetFrameHeight()));
    if (ImGui::IsItemHovered()) *hovered = true;
    ImGui::PopID();
    ImGui::SameLine(0.0f, 0.0f);
    return pressed;
}

void CountLabel(std::size_t count) {
    if (count == 0) return;
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1, 1, 1, 0.5f), " (%d)", static_cast<int>(count));
}

// The payload's object, when a payload of that name is over the row.
template <class T> T* PayloadObject(const ImGuiPayload* payload) {
    // A null payload gives a null object, so call sites can test the result of
    // AcceptDragDropPayload and the cast in one step.
    if (payload == nullptr || payload->DataSize != sizeof(void*)) return nullptr;
    void* object = nullptr;
    std::memcpy(&object, payload->Data, sizeof(void*));
    // The bytes hold an `Identifiable*`, as stored by `DragSource`, so the pointer must pass
    // through that type before the downcast. Nothing checks the downcast: the payload name is what
    // tells which type is inside.
    return static_cast<T*>(static_cast<Identifiable*>(object));
}

void DragSource(const char* name, Identifiable* object, const char* icon) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover)) return;
    // ImGui copies the bytes at this address, here the pointer itself and not the object, so
    // passing the address of a parameter is fine.
    ImGui::SetDragDropPayload(name, &object, sizeof(object));
    ImGui::Text("%s  %s", icon, object->displayName());
    ImGui::EndDragDropSource();
}

// AcceptBeforeDelivery returns the payload while it merely hovers, which the indicator needs. Each
// call site therefore has to ask IsDelivery before it edits anything.
constexpr ImGuiDragDropFlags kTargetFlags = ImGuiDragDropFlags_AcceptBeforeDelivery |
                                            ImGuiDragDropFlags_AcceptNoDrawDefaultRect |
                                            ImGuiDragDropFlags_AcceptNoPreviewTooltip;

// The visibility toggle, an undoable edit; true when the object ended hidden.
bool VisibilityButton(Identifiable* object, bool* hovered, bool* changed) {
    // The second field of the change is the new hidden state, so the negation toggles it.
    const bool hidden = object->isHidden();
    if (SquareButton(hidden ? kIconHidden : kIconVisible, "##visible", hovered)) {
        const VisibilityChange change{object, !hidden};
        ChangeVisibility({&change, 1});
        *changed = true;
    }
    // The object is asked again after the edit. False thus covers both "not pressed" and "now
    // shown"; callers drop things from the selection only on true.
    return *changed && object->isHidden();
}

// The nested panel of an open row: indented, with a bar along its left edge.
struct NestedPanel {
    // Top left corner of the panel, taken after the indent so that the bar lines up with the
    // indented rows.
    ImVec2 start;
    explicit NestedPanel(float indent) {
        ImGui::Indent(indent);
        start = ImGui::GetCursorScreenPos();
        ImGuiEx::BeginGroupPanel();
    }
    // `indent` must equal the value given to the constructor, or the rows that follow stay
    // shifted.
    void end(ImU32 background, ImU32 bar, float indent) {
        ImGuiEx::EndGroupPanel(background, 0.0f);
        // Reads the rectangle of the item that closing the panel leaves behind, so nothing may be
        // submitted in between.
        const float bottom = ImGui::GetItemRectMax().y;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(start.x, start.y), ImVec2(start.x, bottom), bar,
                                            1.0f);
        ImGui::Unindent(indent);
    }
};

// Makes the row just drawn both a drag source and a drop target. Both parts attach to the last
// ImGui item, so this has to run before the count label and the buttons.
void StageDragDrop(HierarchyRowContext& context, StageGroupable* object) {
    const bool isStage = object->isStage();
    DragSource(isStage ? "stage.move" : "stage.group.move", object,
               ItemKindRegistry::Icon(isStage ? 0 : 12));
    if (!ImGui::BeginDragDropTarget()) return;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("stage.move", kTargetFlags);
    const char* name = "stage.move";
    // The second name is tried only if no stage is over the row, so `name` matches the payload in
    // hand.
    if (payload == nullptr) {
        payload = ImGui::AcceptDragDropPayload("stage.group.move", kTargetFlags);
        name = "stage.group.move";
    }
    if (auto* dragged = PayloadObject<StageGroupable>(payload)) {
        const int allow = StageDropAllow(dragged, object);
        // With no permitted drop, neither a mark is drawn nor a release acted upon.
        if (allow != 0) {
            DropIndicator indicator;
            // The target is passed only in the frame of the release; until then the indicator just
            // draws, and `isDelivered` stays false.
            indicator.update(name, dragged, payload->IsDelivery() ? object : nullptr, allow);
            if (indicator.isDelivered()) DropStageGroupable(dragged, object, indicator.side);
        }
    }
    ImGui::EndDragDropTarget();
}

} // namespace

// --- the window ---------------------------------------------------------------------------------

HierarchyWindow::HierarchyWindow() : filter(std::make_unique<ImGuiTextFilter>()) {
    // The built-in preset is offered even before any expansion has registered it.
    RegisterStagePreset("Stage (Default)", DefaultStagePresetText());
    // The callback keeps `this`, which stays valid for the shared window because `Instance` never
    // deletes it.
    DocumentContext::Instance().OnProjectDisposed([this](Project*) { forgetProject(); });
}

// Drops what points into a disposed project: the root, the found items, the row rectangles and the
// stage waiting for the new layer popup. The stale mark makes the next `render` with a project
// search again.
void HierarchyWindow::forgetProject() {
    project = nullptr;
    root = nullptr;
    filteredItems.clear();
    mRows.clear();
    mFilterStale = true;
    TakeRequest(GlobalRequest::PopupLayerNewStage);
}
HierarchyWindow::~HierarchyWindow() = default;

HierarchyWindow& HierarchyWindow::Instance() {
    static HierarchyWindow* window = new HierarchyWindow(); // lives until the process ends
    return *window;
}

// Gives null for an object whose row was not drawn, including rows replaced by empty space. The
// pointer refers into the map that the next frame's first row clears, so it must not be kept.
const std::array<float, 4>* HierarchyWindow::rowRect(const Identifiable* object) const {
    auto found = mRows.find(object);
    return found != mRows.end() ? &found->second : nullptr;
}

void HierarchyWindow::recordRow(const Identifiable* object, float startX) {
    const int frame = ImGui::GetFrameCount();
    // The first row of a frame discards the rectangles of the frame before, so no separate call at
    // the start of a frame is needed.
    if (frame != mFrame) {
        mRows.clear();
        mFrame = frame;
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The left edge is the arrow's start and not the item's, which spans the full width. If an
    // object is drawn twice in a frame, the later rectangle stays.
    mRows.insert_or_assign(object, std::array<float, 4>{startX, min.y, max.x, max.y});
}

// A fingerprint of what the rows depend on: the project, the command version, the content marks
// and the structure stamps of groups, stages and layers. Callers only compare it with an earlier
// value, and equal keys are taken to mean an unchanged document.
std::uint64_t HierarchyWindow::documentKey() const {
    std::uint64_t key = reinterpret_cast<std::uintptr_t>(project);
    if (project == nullptr) return key;
    const ChangeTable& changes = project->changes;
    std::uint32_t stamps = 0;
    for (const std::type_info* type : {&typeid(StageGroup), &typeid(Stage), &typeid(Layer)})
        stamps = ChangeTable::Combine(stamps, changes.StructureStamp(*type));
    // Multiplying before each XOR makes the position of a counter matter, so two counters with
    // equal values do not cancel out. The unsigned product simply wraps.
    key = (key * 0x9E3779B97F4A7C15ull) ^ Studio::CommandManager::Get().Version();
    key = (key * 0x9E3779B97F4A7C15ull) ^ changes.ContentMarkCount();
    return (key * 0x9E3779B97F4A7C15ull) ^ stamps;
}

// Decides once per drawing of the tree whether remembered heights may be used. It has to run
// before the first row, since `skipRow` relies on its answer.
void HierarchyWindow::beginRows() {
    const std::uint64_t key = documentKey();
    bool changed = false;
    if (project != nullptr) {
        const Selection& selection = project->selection;
        changed = selection.stageChanged || selection.layerChanged || selection.selectionChanged;
    }
    // A running drag also forces full drawing, as does a pending collapse, which changes the
    // height of a row that might lie outside the view.
    changed = changed || key != mDocumentKey || ImGui::GetDragDropPayload() != nullptr ||
              DocumentContext::Instance().GetFlag(GlobalFlag::HierarchyCollapse, false);
    mDocumentKey = key;
    mDrawEveryRow = changed;
    // Old heights are dropped as a whole; the rows drawn in this pass measure themselves again.
    if (changed) mRowHeights.clear();
}

// Replaces a row and everything nested in it by empty space when it lies outside the view. On true
// the caller must return at once, before it pushes ids or colours.
bool HierarchyWindow::skipRow(const Identifiable* object) {
    if (mDrawEveryRow) return false;
    const auto found = mRowHeights.find(object);
    // A row that was never measured has to be drawn once.
    if (found == mRowHeights.end()) return false;
    const float top = ImGui::GetCursorScreenPos().y;
    const ImRect& visible = ImGui::GetCurrentWindow()->ClipRect;
    // With a clip range of 100 to 800, a row at 900 of height 40 is skipped, while one at 70 is
    // drawn because it reaches down to 110.
    if (top <= visible.Max.y && top + found->second >= visible.Min.y) return false;
    // As `render` sets the vertical item spacing to 0, the dummy advances the cursor by exactly
    // the remembered height and the scroll range stays the same.
    ImGui::Dummy(ImVec2(0.0f, found->second));
    return true;
}

void HierarchyWindow::rowDrawn(const Identifiable* object, float top) {
    // Measured from cursor to cursor around the whole panel, so an open row's height includes its
    // children. A row toggled by the user updates its own entry this way.
    mRowHeights.insert_or_assign(object, ImGui::GetCursorScreenPos().y - top);
}

void HierarchyWindow::rebuildFilteredItems() {
    filteredItems.clear();
    // Leaves the list empty without filter terms, which also disables the button that selects the
    // found items.
    if (project == nullptr || !filter->IsActive()) return;
    const ItemSearch search(filter->InputBuf);
    for (Stage* stage : StagesInTree(project)) {
        for (Layer* layer : stage->layers) {
            if (!Drawable(layer)) continue;
            for (Item* item : layer->items) {
                if (Drawable(item) && search.matches(*item)) filteredItems.push_back(item);
            }
        }
    }
    // By name, then by id, so equal names keep a stable order.
    std::sort(filteredItems.begin(), filteredItems.end(), [](const Item* a, const Item* b) {
        // The comparison goes by bytes, so upper-case ASCII names come before lower-case ones.
        const int order = std::strcmp(a->displayName(), b->displayName());
        return order != 0 ? order < 0 : a->GetId() < b->GetId();
    });
}

void HierarchyWindow::setFilter(const std::string& text) {
    SetFilterText(*filter, text.c_str());
    // Searches at once instead of waiting for the next frame, so `selectFound` can follow
    // directly.
    rebuildFilteredItems();
}

bool HierarchyWindow::selectFound() {
    if (project == nullptr || filteredItems.empty()) return false;
    // The selection takes an array of base pointers, so the item pointers are converted into a new
    // array first.
    std::vector<Identifiable*> found(filteredItems.begin(), filteredItems.end());
    project->selection.Assign(found.data(), found.size());
    return true;
}

void HierarchyWindow::renderFilterBar() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFrameHeight();
    // The field leaves room for the two buttons after it, each with one item spacing.
    if (DrawFilterField(*filter, 2 * (button + style.ItemSpacing.x))) rebuildFilteredItems();
    ImGui::SameLine();
    const int colors = ImGuiEx::PushFlatButtonColors();
    // Select by attribute: every item the search lists becomes the selection.
    ImGui::BeginDisabled(filteredItems.empty());
    if (ImGui::Button(kIconAllChecked, ImVec2(button, button))) selectFound();
    ImGui::EndDisabled();
    // AllowWhenDisabled keeps the tooltip available while the search has found nothing.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", Localize("Select the items found"));
    ImGui::SameLine();
    // Only raises a flag. `render` opens the popup after the scrolling child has ended.
    if (ImGui::Button(kIconAddNew, ImVec2(button, button)))
        DocumentContext::Instance().SetFlag(GlobalFlag::PopupStageNew, true);
    ImGuiEx::PopStyleColors(colors);
}

// Draws the part of the tree under `object`. With `topLevel` set, the object's own row is left out
// and its content shown directly; an item has no content, so it then draws nothing.
void HierarchyWindow::renderTree(Identifiable* object, bool topLevel) {
    beginRows();
    HierarchyRowContext context;
    context.project = project;
    // A kind filter other than -1 puts the tree into creation mode, where a click picks the
    // current stage or layer and rows offer no edits.
    context.creationMode = project != nullptr && project->selection.kindFilter != -1;
    if (object == nullptr || object == project) {
        if (topLevel) RenderHierarchyProjectChildren(context, true);
        return;
    }
    if (StageGroup* group = object->asStageGroup())
        RenderHierarchyStageGroupRow(context, group, topLevel);
    else if (Stage* stage = object->asStage()) RenderHierarchyStageRow(context, stage, topLevel);
    else if (Layer* layer = object->asLayer()) RenderHierarchyLayerRow(context, layer, topLevel);
    else if (Item* item = object->asItem()) RenderHierarchyItemRow(context, item, topLevel);
}

void HierarchyWindow::render() {
    DocumentContext& document = DocumentContext::Instance();
    // The list follows the document: an item deleted, added back by an undo, renamed or given
    // other properties leaves or joins it in the next frame.
    const std::uint64_t key = filter->IsActive() ? documentKey() : 0;
    // Without a project nothing is rebuilt and the stale mark remains for the first frame that has
    // one.
    if ((mFilterStale || key != mFilterKey) && project != nullptr) {
        mFilterStale = false;
        rebuildFilteredItems();
    }
    mFilterKey = key;
    renderFilterBar();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Vertical spacing of 0 makes the rows touch, and the measured row heights depend on it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, style.FramePadding);
    PushPanelColors(ImVec4(1, 1, 1, 1), 0.025f, 0.05f, 0.075f);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    if (ImGui::BeginChild("##scroll")) {
        if (filter->IsActive() && project != nullptr) {
            HierarchyRowContext context;
            context.project = project;
            context.creationMode = project->selection.kindFilter != -1;
            if (context.creationMode) ImGui::BeginDisabled();
            Hook(project, 0);
            // Only the visible part of the list is submitted. The clipper takes all rows to be of
            // one height, which suits the flat list of items.
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(filteredItems.size()));
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    RenderHierarchyItemRow(context, filteredItems[static_cast<std::size_t>(i)],
                                           false);
                }
            }
            Hook(project, 1);
            if (context.creationMode) ImGui::EndDisabled();
        } else {
            renderTree(root, true);
        }
    }
    ImGui::EndChild();
    // Six colours: three from the panel and three for the buttons.
    ImGui::PopStyleColor(6);
    ImGui::PopStyleVar(2);

    // Popups are opened after the child has ended, so that their ids are formed in the same window
    // that draws them. The flag is lowered first, so one request opens the popup once.
    if (document.GetFlag(GlobalFlag::PopupStageNew, false)) {
        document.SetFlag(GlobalFlag::PopupStageNew, false);
        ImGui::OpenPopup("###popup.stage.new");
    }
    renderNewStagePopup();
    if (document.GetFlag(GlobalFlag::PopupLayerNew, false)) {
        document.SetFlag(GlobalFlag::PopupLayerNew, false);
        ImGui::OpenPopup("###popup.layer.new");
    }
    // The posted stage is looked up and checked in each frame, because it can be deleted while the
    // popup is open.
    const NamedSlot* posted = FindSlot(GlobalRequest::PopupLayerNewStage);
    auto* stage = posted != nullptr ? static_cast<Identifiable*>(posted->object) : nullptr;
    if (stage != nullptr && ReferenceInfo::IsAlive(stage))
        RenderNewLayerPopup(*this, stage->asStage());
    // Lowered only at the end, after the layer rows had their chance to react to it.
    document.SetFlag(GlobalFlag::HierarchyCollapse, false);
}

namespace {

// The frame of both New popups: centred, double item spacing, fixed.
bool BeginNewPopup(const char* title, const char* key) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f,
                                   viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(style.ItemSpacing.x * 2.0f, style.ItemSpacing.y * 2.0f));
    char label[128];
    // ImGui takes the id only from "###" on, so the translated title does not affect it and it
    // matches the OpenPopup calls. Title and key together must fit in 127 bytes, or the key is
    // cut.
    std::snprintf(label, sizeof label, "%s  %s###%s", kIconAddNew, Localize(title), key);
    const bool open = ImGui::BeginPopupModal(label, nullptr,
                                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    return open;
}

bool PopupButton(const char* icon, const char* text, const char* key) {
    char label[96];
    std::snprintf(label, sizeof label, "%s  %s###%s", icon, Localize(text), key);
    return ImGui::Button(label, ImVec2(160.0f, 0.0f));
}

} // namespace

void HierarchyWindow::renderNewStagePopup() {
    // A closed popup must not reach EndPopup, hence the early return.
    if (!BeginNewPopup("New Stage", "popup.stage.new")) return;
    ImGui::PushID("##popup.stage.new");
    StagePresetTable& presets = GetStagePresets();
    // Preselects the first preset, also after the previous use emptied the choice.
    if (newStageTemplate.empty() && !presets.empty()) newStageTemplate = presets.begin()->first;
    ImGui::TextUnformatted(Localize("Name"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGuiEx::InputText("##input.name", &newStageName);
    ImGui::TextUnformatted(Localize("Template"));
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##combo.type", newStageTemplate.c_str())) {
        for (const auto& [name, text] : presets) {
            if (ImGui::Selectable(name.c_str(), name == newStageTemplate)) newStageTemplate = name;
        }
        ImGui::EndCombo();
    }
    if (PopupButton(kIconCancel, "Cancel", "button.cancel")) {
        // The fields are members and outlive the popup, so they are emptied for the next opening.
        newStageName.clear();
        newStageTemplate.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (PopupButton(kIconConfirm, "Confirm", "button.confirm")) {
        // If no stage comes back, nothing is named, but the popup closes all the same.
        if (Stage* stage = AddPresetStage(newStageTemplate, project)) {
            stage->SetName(newStageName.empty() ? newStageTemplate : newStageName);
        }
        newStageName.clear();
        newStageTemplate.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
    ImGui::EndPopup();
}

void RenderNewLayerPopup(HierarchyWindow& window, Stage* stage) {
    // The stage is tested first, so without one the popup is not even begun. The caller passes
    // null when the posted object is no stage.
    if (stage == nullptr || !BeginNewPopup("New Layer", "popup.layer.new")) return;
    ImGui::PushID("##popup.layer.new");
    ImGui::TextUnformatted(Localize("Name"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGuiEx::InputText("##input.name", &window.newLayerName);
    if (PopupButton(kIconCancel, "Cancel", "button.cancel")) {
        window.newLayerName.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (PopupButton(kIconConfirm, "Confirm", "button.confirm")) {
        if (Layer* layer =
                    CreateLayer(stage, window.newLayerName, static_cast<std::uint64_t>(-1), true)) {
            // The type is applied before the colour is written, so the random colour is the one
            // that remains.
            Layer::ApplyLayerType(layer, kLayerShape);
            // Each channel in [0.25, 1]: never too dark to see against the panels.
            for (int c = 0; c < 3; ++c) layer->color[c] = Impl::UniformDraw() * 0.75f + 0.25f;
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
    ImGui::EndPopup();
}

int DrawnStages(HierarchyRowContext& context) {
    // A negative count means "not counted yet". The tree is walked once per context, and a stage
    // removed while rows are being drawn does not alter the count until a new context is made.
    if (context.drawnStages < 0) context.drawnStages = int(StagesInTree(context.project).size());
    return context.drawnStages;
}

// Double clicks pass `force`; single clicks move the view only while automatic focus is switched
// on.
void RequestFocus(Identifiable* object, bool force) {
    DocumentContext& document = DocumentContext::Instance();
    if (force || document.GetFlag(GlobalFlag::AutoFocus, false))
        PostRequest(GlobalRequest::Focus, object, 0);
}

// --- rows ---------------------------------------------------------------------------------------

void RenderHierarchyProjectChildren(HierarchyRowContext& context, bool topLevel) {
    Project* project = context.project;
    if (project == nullptr || project->root == nullptr) return;
    if (topLevel) Hook(project, 0);
    for (StageGroupable* child : project->root->children) {
        if (StageGroup* group = child->asStageGroup())
            RenderHierarchyStageGroupRow(context, group, false);
        else if (Stage* stage = child->asStage()) RenderHierarchyStageRow(context, stage, false);
    }
    if (topLevel) Hook(project, 1);
}

// With `flat` the group's row is omitted and only its children are drawn. Nested groups recurse,
// and each of them decides about skipping for itself.
void RenderHierarchyStageGroupRow(HierarchyRowContext& context, StageGroup* group, bool flat) {
    if (!Drawable(group)) return;
    auto children = [&] {
        for (StageGroupable* child : group->children) {
            if (StageGroup* sub = child->asStageGroup())
                RenderHierarchyStageGroupRow(context, sub, false);
            else if (Stage* stage = child->asStage())
                RenderHierarchyStageRow(context, stage, false);
        }
    };
    if (flat) return children();
    HierarchyWindow& window = HierarchyWindow::Instance();
    if (window.skipRow(group)) return;
    const float top = ImGui::GetCursorScreenPos().y;
    Selection* selection = SelectionOf(context);
    ImGui::PushID(group);
    ImGuiEx::BeginGroupPanel();
    // Must precede the tree node, as it applies to the next item. A disabled row is kept closed.
    if (ImGuiEx::IsDisabled()) ImGui::SetNextItemOpen(false);
    const ImVec4 nav = ImGui::GetStyleColorVec4(ImGuiCol_NavHighlight);
    ImGui::PushStyleColor(ImGuiCol_Text, nav);
    PushPanelColors(nav, 0.075f, 0.1f, 0.125f);
    // Only the group that directly holds the current stage is marked, not the groups further up.
    const bool current = selection != nullptr && selection->currentStage != nullptr &&
                         selection->currentStage->stageGroup == group;
    const RowResult row = TreeRow(ItemKindRegistry::Icon(12), group->displayName(), current, false);
    // One text colour plus the three panel colours.
    ImGui::PopStyleColor(4);
    HierarchyWindow::Instance().recordRow(group, row.startX);
    ScrollToIfRevealed(context, group);
    if (!context.creationMode) StageDragDrop(context, group);
    CountLabel(group->children.size());

    bool buttonHovered = false;
    bool changed = false;
    AlignButtons(2);
    if (context.creationMode) ImGui::BeginDisabled();
    // The group's remove button dissolves the group into its parent, keeping its stages.
    if (SquareButton(kIconDelete, "##remove", &buttonHovered)) UngroupStageGroup(group, false);
    // Hiding a group clears the whole selection, without looking at which of the selected objects
    // lie inside it.
    if (VisibilityButton(group, &buttonHovered, &changed) && selection != nullptr)
        selection->Reset();
    if (context.creationMode) ImGui::EndDisabled();
    // The buttons leave the cursor on the row's line; this ends it before the nested rows begin.
    ImGui::NewLine();

    const Clicks clicks = RowClicks(row, buttonHovered);
    if (clicks.left && !context.creationMode && selection != nullptr) selection->Select(group);
    if (clicks.doubled) RequestFocus(group, true);
    if (clicks.right) PostRequest(GlobalRequest::ItemContext, group, 0);

    if (row.open) {
        NestedPanel panel(16.0f);
        children();
        panel.end(current ? IM_COL32(255, 255, 255, 3) : IM_COL32(0, 0, 0, 0),
                  ImGui::GetColorU32(ImVec4(nav.x, nav.y, nav.z, current ? 1.0f : 0.25f)), 16.0f);
    }
    ImGuiEx::EndGroupPanel(current ? IM_COL32(0, 0, 0, 51) : IM_COL32(0, 0, 0, 102), 0.0f);
    ImGui::PopID();
    // Comes after the panel is closed, so that the measured height covers it entirely.
    window.rowDrawn(group, top);
}

void RenderHierarchyStageRow(HierarchyRowContext& context, Stage* stage, bool flat) {
    if (!Drawable(stage)) return;
    auto layers = [&] {
        Hook(stage, 0);
        for (Layer* layer : stage->layers) RenderHierarchyLayerRow(context, layer, false);
        Hook(stage, 1);
    };
    if (flat) return layers();
    HierarchyWindow& window = HierarchyWindow::Instance();
    if (window.skipRow(stage)) return;
    const float top = ImGui::GetCursorScreenPos().y;
    Selection* selection = SelectionOf(context);
    DocumentContext& document = DocumentContext::Instance();
    // True when the active mode finds no fitting layer in this stage. The row is then greyed out
    // and stays closed.
    const bool disabled = selection != nullptr && !selection->StageHasLayerForMode(stage);
    ImGui::PushID(stage);
    if (disabled) ImGui::BeginDisabled();
    ImGuiEx::BeginGroupPanel();
    // A change of the current stage opens the rows with the reveal bit and closes the others, for
    // that frame only; afterwards the user's own toggling holds.
    if (ImGuiEx::IsDisabled()) ImGui::SetNextItemOpen(false);
    else if (selection != nullptr && selection->stageChanged)
        ImGui::SetNextItemOpen((stage->state & kReveal) != 0);
    const ImVec4 nav = ImGui::GetStyleColorVec4(ImGuiCol_NavHighlight);
    const bool current = selection != nullptr && selection->currentStage == stage;
    const RowResult row = TreeRow(ItemKindRegistry::Icon(0), stage->displayName(), current, false);
    HierarchyWindow::Instance().recordRow(stage, row.startX);
    ScrollToIfRevealed(context, stage);
    if (!context.creationMode) StageDragDrop(context, stage);
    CountLabel(stage->layers.size());

    bool buttonHovered = false;
    bool changed = false;
    // The last remaining stage gets no remove button. The number given to AlignButtons has to
    // match the buttons drawn, or they miss the right edge.
    const bool removable = DrawnStages(context) >= 2;
    AlignButtons(removable ? 3 : 2);
    if (context.creationMode) ImGui::BeginDisabled();
    if (removable && SquareButton(kIconDelete, "##remove", &buttonHovered))
        RemoveStageGroupable(stage, false);
    if (SquareButton(kIconAddNew, "##layer.new", &buttonHovered)) {
        // Both parts are needed: the flag opens the popup and the request tells it which stage
        // receives the layer.
        document.SetFlag(GlobalFlag::PopupLayerNew, true);
        PostRequest(GlobalRequest::PopupLayerNewStage, stage, 0);
    }
    const bool wasHidden = stage->isHidden();
    if (SquareButton(wasHidden ? kIconHidden : kIconVisible, "##visible", &buttonHovered)) {
        // Shift: every stage first takes this stage's state, then this one flips, so it ends
        // as the only stage shown (or the only one hidden). One history entry either way.
        std::vector<VisibilityChange> changes;
        if (ImGui::GetIO().KeyShift && context.project != nullptr) {
            for (Stage* other : StagesInTree(context.project)) {
                // With A, B and C, a shift click on a visible A shows B and C and hides A; on a
                // hidden A it hides B and C and shows A.
                if (other != stage) changes.push_back({other, wasHidden});
            }
        }
        changes.push_back({stage, !wasHidden});
        ChangeVisibility(changes);
        changed = true;
    }
    if (context.creationMode) ImGui::EndDisabled();
    ImGui::NewLine();
    if (changed && stage->isHidden() && selection != nullptr) selection->Reset();

    const Clicks clicks = RowClicks(row, buttonHovered);
    if (clicks.left && selection != nullptr) {
        if (!context.creationMode) {
            if (!current) RequestFocus(stage, false);
            selection->Select(stage);
        } else {
            // In creation mode a click only chooses where new items go and leaves the selection
            // alone.
            selection->currentStage = stage;
        }
    }
    if (clicks.doubled) RequestFocus(stage, true);
    if (clicks.right) PostRequest(GlobalRequest::ItemContext, stage, 0);

    if (row.open) {
        Hook(stage, 0);
        NestedPanel panel(16.0f);
        for (Layer* layer : stage->layers) RenderHierarchyLayerRow(context, layer, false);
        panel.end(current ? IM_COL32(255, 255, 255, 3) : IM_COL32(0, 0, 0, 0),
                  ImGui::GetColorU32(ImVec4(nav.x, nav.y, nav.z, current ? 1.0f : 0.25f)), 16.0f);
        Hook(stage, 1);
    }
    ImGuiEx::EndGroupPanel(current ? IM_COL32(0, 0, 0, 51) : IM_COL32(0, 0, 0, 102), 0.0f);
    if (disabled) ImGui::EndDisabled();
    ImGui::PopID();
    window.rowDrawn(stage, top);
}

void RenderHierarchyLayerRow(HierarchyRowContext& context, Layer* layer, bool flat) {
    if (!Drawable(layer)) return;
    Selection* selection = SelectionOf(context);
    auto items = [&] {
        Hook(layer, 0);
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(layer->items.size()));
        // Rows to scroll to must be drawn even when they lie outside the view.
        if (selection != nullptr && selection->selectionChanged) {
            if (Item* front =
                        selection->Front() != nullptr ? selection->Front()->asItem() : nullptr) {
                if (front->GetParent() == layer) {
                    auto found = std::find(layer->items.begin(), layer->items.end(), front);
                    if (found != layer->items.end()) {
                        const int index = static_cast<int>(found - layer->items.begin());
                        // Index 500 gives the range 500 to 501, the end being exclusive. ImGui
                        // accepts such ranges only before the first Step.
                        clipper.ForceDisplayRangeByIndices(index, index + 1);
                    }
                }
            }
        }
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                RenderHierarchyItemRow(context, layer->items[static_cast<std::size_t>(i)], false);
            }
        }
        Hook(layer, 1);
    };
    if (flat) return items();
    HierarchyWindow& window = HierarchyWindow::Instance();
    if (window.skipRow(layer)) return;
    const float top = ImGui::GetCursorScreenPos().y;
    DocumentContext& document = DocumentContext::Instance();
    const bool disabled = selection != nullptr && !selection->LayerFitsMode(layer);
    const bool current = selection != nullptr && selection->currentLayer == layer;
    ImGui::PushID(layer);
    if (disabled) ImGui::BeginDisabled();
    ImGuiEx::BeginGroupPanel();
    // A pending collapse closes only the current layer. It wins over the reveal bit, since the two
    // branches exclude each other.
    if (ImGuiEx::IsDisabled() ||
        (current && document.GetFlag(GlobalFlag::HierarchyCollapse, false))) {
        ImGui::SetNextItemOpen(false);
    } else if (selection != nullptr && selection->layerChanged) {
        ImGui::SetNextItemOpen((layer->state & kReveal) != 0);
    }
    const RowResult row = TreeRow(LayerTypeRegistry::Icon(layer->layerType), layer->displayName(),
                                  current, false);
    HierarchyWindow::Instance().recordRow(layer, row.startX);
    ScrollToIfRevealed(context, layer);
    if (!context.creationMode) {
        DragSource("layer.move", layer, LayerTypeRegistry::Icon(layer->layerType));
        if (ImGui::BeginDragDropTarget()) {
            const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("layer.move", kTargetFlags);
            if (auto* dragged = PayloadObject<Layer>(payload)) {
                DropIndicator indicator;
                // Only drops beside the row are permitted, so its upper half means above and its
                // lower half below.
                indicator.update("layer.move", dragged, payload->IsDelivery() ? layer : nullptr,
                                 DropIndicator::kBeside);
                if (indicator.isDelivered()) DropLayerOnLayer(dragged, layer, indicator.side);
            }
            payload = ImGui::AcceptDragDropPayload("item.move", kTargetFlags);
            if (auto* dragged = PayloadObject<Item>(payload)) {
                // Nothing marks a place the item cannot go; a release there says why.
                if (ItemMoveRefusal(dragged, layer) != nullptr) {
                    if (payload->IsDelivery()) DropItemOnLayer(dragged, layer);
                } else {
                    DropIndicator indicator;
                    // The side only places the line here; `DropItemOnLayer` takes none.
                    indicator.update("item.move", dragged, payload->IsDelivery() ? layer : nullptr,
                                     DropIndicator::kBeside);
                    if (indicator.isDelivered()) DropItemOnLayer(dragged, layer);
                }
            }
            ImGui::EndDragDropTarget();
        }
    }
    CountLabel(layer->items.size());

    bool buttonHovered = false;
    bool changed = false;
    const bool removable = (layer->state & kImmutable) == 0;
    AlignButtons(removable ? 3 : 2);
    if (context.creationMode) ImGui::BeginDisabled();
    if (removable && SquareButton(kIconDelete, "##remove", &buttonHovered))
        RemoveLayer(layer->stage, layer, false);
    ImGui::PushStyleColor(ImGuiCol_Text,
                          ImVec4(layer->color.x, layer->color.y, layer->color.z, 1.0f));
    bool swatchHovered = false;
    ImGui::PushID("##color");
    const bool openPicker = ImGuiEx::ButtonPressedOnRelease(
            kIconColorSwatch, ImVec2(ButtonWidth(), ImGui::GetFrameHeight()));
    swatchHovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::PopStyleColor();
    ImGui::SameLine(0.0f, 0.0f);
    buttonHovered = buttonHovered || swatchHovered;
    char pickerId[32];
    // The picker's id comes from the layer's id, so pickers of different layers do not share
    // state.
    std::snprintf(pickerId, sizeof pickerId, "%d", layer->GetId());
    ImGuiEx::ColorPickerPopup(pickerId, openPicker, &layer->color.x, false,
                              ImGuiColorEditFlags_NoOptions | ImGuiColorEditFlags_NoTooltip |
                                      ImGuiColorEditFlags_NoLabel |
                                      ImGuiColorEditFlags_NoSidePreview |
                                      ImGuiColorEditFlags_DisplayRGB);
    // Only this layer's items leave the selection when it is hidden; hiding a stage or group
    // clears all of it.
    if (VisibilityButton(layer, &buttonHovered, &changed) && selection != nullptr) {
        std::vector<Identifiable*> items(layer->items.begin(), layer->items.end());
        selection->Remove(items.data(), items.size());
    }
    if (context.creationMode) ImGui::EndDisabled();
    ImGui::NewLine();

    const Clicks clicks = RowClicks(row, buttonHovered);
    if (clicks.left && selection != nullptr) {
        if (!context.creationMode) {
            if (!current) RequestFocus(layer, false);
            selection->Select(layer);
        } else {
            // Layer and stage are set together, so the current stage is the one that owns the
            // current layer.
            selection->currentLayer = layer;
            selection->currentStage = layer->stage;
        }
    }
    if (clicks.doubled) RequestFocus(layer, true);
    if (clicks.right) PostRequest(GlobalRequest::ItemContext, layer, 0);

    if (row.open) {
        const ImVec2 start = ImGui::GetCursorScreenPos();
        if (context.creationMode) ImGui::BeginDisabled();
        items();
        if (context.creationMode) ImGui::EndDisabled();
        const float bottom = ImGui::GetCursorScreenPos().y;
        const ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
        ImGui::GetWindowDrawList()->AddLine(
                start, ImVec2(start.x, bottom),
                ImGui::GetColorU32(ImVec4(text.x, text.y, text.z, current ? 1.0f : 0.25f)));
    }
    ImU32 fill = IM_COL32(0, 0, 0, 0);
    if (current) {
        // Adds 0.15 per channel and caps at 1: (0.2, 0.5, 0.9) becomes (0.35, 0.65, 1). At alpha
        // 0.15 the current layer's panel gets a faint tint of its colour.
        auto lighten = [](float c) { return std::clamp(c + 0.15f, 0.0f, 1.0f); };
        fill = ImGui::GetColorU32(ImVec4(lighten(layer->color.x), lighten(layer->color.y),
                                         lighten(layer->color.z), 0.15f));
    }
    ImGuiEx::EndGroupPanel(fill, 0.0f);
    if (disabled) ImGui::EndDisabled();
    ImGui::PopID();
    window.rowDrawn(layer, top);
}

// Draws a warning sign for an item whose asset is missing or failed to load and, on request, the
// visibility toggle. `hovered` is only set, so the caller has to start it at false.
void RenderHierarchyItemButtons(HierarchyRowContext& context, Item* item, bool withToggle,
                                bool* hovered) {
    ImGui::PushID(item);
    const bool broken = (item->state & (Statable::kAssetMissing | Statable::kAssetLoadFailed)) != 0;
    // The count covers the sign and the toggle, as both take one button's place at the right end.
    AlignButtons((broken ? 1 : 0) + (withToggle ? 1 : 0));
    if (broken) {
        ImGui::TextColored(ImVec4(1, 1, 0, 1), "%s", kIconWarning);
        ImGui::SameLine(0.0f, 0.0f);
    }
    bool changed = false;
    if (withToggle && VisibilityButton(item, hovered, &changed)) {
        Selection* selection = SelectionOf(context);
        // An item that was not selected leaves the selection untouched when it is hidden.
        if (selection != nullptr && selection->selected.contains(item)) {
            Identifiable* object = item;
            selection->Remove(&object, 1);
        }
    }
    ImGui::NewLine();
    ImGui::PopID();
}

// For callers that do not need to know whether a button has the pointer.
void RenderHierarchyItemButtons(HierarchyRowContext& context, Item* item, bool withToggle) {
    bool hovered = false;
    RenderHierarchyItemButtons(context, item, withToggle, &hovered);
}

void RenderHierarchyItemRow(HierarchyRowContext& context, Item* item, bool flat) {
    // An item has no children, so leaving out its row leaves nothing. Items also do not use
    // `skipRow`, because the clipper around them already limits what is drawn.
    if (flat || !Drawable(item)) return;
    Selection* selection = SelectionOf(context);
    ImGui::PushID(item);
    const bool selected = (item->state & Statable::kSelected) != 0;
    const RowResult row =
            TreeRow(ItemKindRegistry::Icon(item->itemType), item->displayName(), selected, true);
    HierarchyWindow::Instance().recordRow(item, row.startX);
    ScrollToIfRevealed(context, item);
    if (!context.creationMode) {
        if (ImGui::BeginDragDropTarget()) {
            const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("item.move", kTargetFlags);
            if (auto* dragged = PayloadObject<Item>(payload)) {
                if (ItemMoveRefusal(dragged, item->GetParent()) != nullptr) {
                    // Called only to have the refusal reported; the side is irrelevant, as the
                    // item does not move.
                    if (payload->IsDelivery()) DropItemOnItem(dragged, item, 0);
                } else {
                    DropIndicator indicator;
                    indicator.update("item.move", dragged, payload->IsDelivery() ? item : nullptr,
                                     DropIndicator::kBeside);
                    if (indicator.isDelivered()) DropItemOnItem(dragged, item, indicator.side);
                }
            }
            ImGui::EndDragDropTarget();
        }
        DragSource("item.move", item, ItemKindRegistry::Icon(item->itemType));
    }
    bool buttonHovered = false;
    // Assetable items get the visibility toggle, while POI items get at most the warning sign.
    // Other kinds draw no buttons.
    if (item->isItemAssetable()) RenderHierarchyItemButtons(context, item, true, &buttonHovered);
    else if (item->isPOIItem()) RenderHierarchyItemButtons(context, item, false, &buttonHovered);

    const Clicks clicks = RowClicks(row, buttonHovered);
    if (clicks.left && selection != nullptr) {
        // Clicking an item that is already selected does not ask for focus again.
        if (!selected) RequestFocus(item, false);
        if (ImGui::GetIO().KeyShift) selection->Toggle(item);
        else selection->Select(item);
        // Without the reveal bit the row is not scrolled to the middle, so the list does not jump
        // under the pointer after a click.
        item->state &= ~kReveal;
    }
    if (clicks.doubled) RequestFocus(item, true);
    if (clicks.right) PostRequest(GlobalRequest::ItemContext, item, 0);
    ImGui::PopID();
}

void RenderHierarchyWindow() {
    HierarchyWindow& window = HierarchyWindow::Instance();
    // Fetched again in each frame, so the window follows a change of the current project.
    window.project = DocumentContext::Instance().GetCurrentProject();
    window.render();
}

} // namespace Tarn::Studio::IntegrationUI
