/*
 * Draws the editor's right-click menus: one for a stage or stage group in the hierarchy, one for
 * the scene view. RenderContextMenus runs each frame; it turns a posted request or a right-button
 * release into an open popup, then draws whichever popup is open from the current selection. The
 * scene menu's rotation slider keeps its state in PlanRotateState between frames and folds one
 * drag into one history entry, which RenderContextMenus closes at the end of the frame. Enabled
 * expansions add their own entries to both popups.
 */
#include "Tarn/Studio/IntegrationUI/Menus/ContextMenus.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <imgui.h>

#include <math/mat4.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTransformMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Command/GizmoPivot.h"
#include "Tarn/Studio/IntegrationUI/Command/MergeStages.h"
#include "Tarn/Studio/IntegrationUI/Command/StageColorPresets.h"
#include "Tarn/Studio/IntegrationUI/Command/StageStyle.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorTranslation.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/BuiltInKinds.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/MenuLabel.h"
#include "Tarn/Studio/IntegrationUI/Menus/POIToolMenu.h"
#include "Tarn/Studio/IntegrationUI/Menus/ShapeToolMenu.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

void ForEachExpansion(void (ExpansionBase::*hook)()) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled()) (expansion->*hook)();
    }
}

// Sets yaw and pitch to zero and leaves the other camera parameters alone; without a main
// manipulator it does nothing.
void LevelCamera() {
    if (CameraManipulator* manipulator = CameraContextMenuRenderer::MainManipulator()) {
        manipulator->setParameter("yaw", 0.0);
        manipulator->setParameter("pitch", 0.0);
    }
}

// Carries a right-button release from the mouse test to the place where the scene popup is opened.
bool gSceneMenuRequested = false;

} // namespace

// --- rotation slider ----------------------------------------------------------------------------

PlanRotateState& PlanRotateState::Instance() {
    // The menu is redrawn from scratch each frame, so the gesture's angles and merge session have
    // to live outside it.
    static PlanRotateState state;
    return state;
}

// Ends the gesture. The merge session is closed only if change opened one, which active records.
// Zeroing both angles puts the slider back in the middle, so the next drag counts from 0. The
// pivot mode is kept for the next gesture.
void PlanRotateState::reset() {
    if (active) CommandManager::Get().CloseMergeSession();
    previousAngle = 0.0f;
    angle = 0.0f;
    active = false;
    command = nullptr;
}

// The slider gives the total angle since the gesture began, but the items have already been turned
// by the earlier steps, so only the difference is applied. Going from 30 to 45 degrees pushes a
// rotation of 15 degrees, about 0.262 radians.
void PlanRotateState::change(Selection& selection, float newAngle) {
    angle = newAngle;
    const double radians = static_cast<double>(angle - previousAngle) / 180.0 * M_PI;
    // Updated before the early return below, so slider movement that found nothing to turn is not
    // applied later in one jump.
    previousAngle = angle;
    std::vector<Item*> items;
    // The selection can hold null entries and objects that are not items; both are left out.
    for (Identifiable* object : selection.selected) {
        if (Item* item = object != nullptr ? object->asItem() : nullptr) items.push_back(item);
    }
    // An empty or zero step must not open a merge session or push a command.
    if (items.empty() || radians == 0.0) return;
    // The axis points down, so a positive angle turns clockwise when seen from above, from +y.
    const filament::math::mat4 rotation =
            filament::math::mat4::rotation(radians, filament::math::double3(0.0, -1.0, 0.0));
    CommandManager& manager = CommandManager::Get();
    if (!active) {
        // One gesture, one history entry: the increments that follow fold into this command.
        manager.OpenMergeSession();
        active = true;
        // The first step's command is remembered; the steps that follow do not replace it.
        command = manager.Push<CommandPlanObjectTransformMultiple>(
                CommandAction::Redo, items.data(), items.size(), rotation, pivotMode);
    } else {
        manager.Push<CommandPlanObjectTransformMultiple>(CommandAction::Redo, items.data(),
                                                         items.size(), rotation, pivotMode);
    }
}

void PlanRotateState::render(Selection& selection) {
    // The slider's own frame is made transparent so that the white line drawn below serves as its
    // track. The five colours and three style variables pushed here must match the counts popped
    // after the slider.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImVec4(1, 1, 1, 1));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ImVec4(1, 1, 1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 8.0f);
    ImGui::Text(" %s ", kIconHeight);
    ImGui::SameLine();
    // The line's start is taken before the slider is placed, so line and slider cover the same 180
    // pixels.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float middle = start.y + ImGui::GetFrameHeight() * 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(start.x, middle), ImVec2(start.x + 180.0f, middle),
                                        IM_COL32_WHITE);
    ImGui::SetNextItemWidth(180.0f);
    // The slider edits a copy, because change sets angle itself and works out the step from
    // previousAngle.
    float value = angle;
    // The empty format hides the number, and the flag keeps the value from being rounded to that
    // format.
    if (ImGui::SliderFloat("###slider.degrees", &value, -90.0f, 90.0f, "",
                           ImGuiSliderFlags_NoRoundToFormat)) {
        change(selection, value);
    }
    // The caller clears finished before this call. While the slider is held neither branch applies
    // and it stays false; on release, or when the slider is idle, it becomes true and the caller
    // ends the gesture.
    if (ImGui::IsItemDeactivated()) finished = true;
    else if (!ImGui::IsItemActive()) finished = true; // the menu is drawn without the slider held
    ImGui::SameLine();
    ImGui::Text(" %s ", kIconAngle);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(5);
    ImGui::Separator();
    // A new pivot mode goes into the commands pushed from then on; choosing it does not redo a
    // rotation already made.
    if (ImGuiEx::BeginMenu(MenuLabel(nullptr, "Pivot", "plannable.pivot"))) {
        ImGuiEx::PushSelectableKeepPopupOpen();
        if (ImGui::MenuItem(MenuLabel(nullptr, "Individual - Centroid", "pivot.0"), nullptr,
                            pivotMode == 0))
            pivotMode = 0;
        ImGui::Separator();
        if (ImGui::MenuItem(MenuLabel(nullptr, "Group - Centroid", "pivot.1"), nullptr,
                            pivotMode == 1))
            pivotMode = 1;
        if (ImGui::MenuItem(MenuLabel(nullptr, "Group - Center of Bounding Box", "pivot.2"),
                            nullptr, pivotMode == 2)) {
            pivotMode = 2;
        }
        ImGuiEx::PopSelectableKeepPopupOpen();
        ImGuiEx::EndMenuFramed();
    }
}

// --- camera -----------------------------------------------------------------------------------

std::function<Screen*()>& CameraContextMenuRenderer::MainScreen() {
    static std::function<Screen*()> call;
    return call;
}

CameraManipulator* CameraContextMenuRenderer::MainManipulator() {
    // Calling an empty std::function throws, so it is tested first. A missing provider and a
    // provider that returns null both end as a null manipulator.
    Screen* main = MainScreen() ? MainScreen()() : nullptr;
    return main != nullptr ? main->getManipulator() : nullptr;
}

void CameraContextMenuRenderer::render() {
    if (!ImGuiEx::BeginMenu(MenuLabel(kIconCamera, "Camera", "camera"))) return;
    CameraManipulator* manipulator = MainManipulator();
    // MenuItem stands first in the condition so that the entry is drawn even without a
    // manipulator; picking it then does nothing.
    if (ImGui::MenuItem(MenuLabel(nullptr, "Reset Yaw", "camera.reset.yaw")) &&
        manipulator != nullptr) {
        manipulator->setParameter("yaw", 0.0);
    }
    if (ImGui::MenuItem(MenuLabel(nullptr, "Reset Pitch", "camera.reset.pitch")) &&
        manipulator != nullptr) {
        manipulator->setParameter("pitch", 0.0);
    }
    if (ImGui::MenuItem(MenuLabel(nullptr, "Jump To..", "camera.jump.to"))) {
        OpenConfirmBox<ConfirmBoxDelegatorTranslation>(
                0, nullptr, Localize("Jump To.."), kIconPOI,
                [](ConfirmBoxDelegatorTranslation& dialog, int result) {
                    if (result != ConfirmBoxDelegatorBase::Confirmed) return;
                    if (CameraManipulator* target = CameraContextMenuRenderer::MainManipulator()) {
                        target->setParameter("center",
                                             filament::math::double3(dialog.translation[0],
                                                                     dialog.translation[1],
                                                                     dialog.translation[2]));
                    }
                });
    }
    ImGuiEx::EndMenuFramed();
}

// --- stage menu ---------------------------------------------------------------------------------

void RenderStageContextMenu(Stage* stage) {
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    // A stage without an owning project gets no menu, since selecting and merging both work on the
    // project.
    if (project == nullptr) return;
    if (ImGuiEx::BeginMenu(MenuLabel(kIconConfirm, "Select..", "stage.select"))) {
        char label[160];
        // ImGui builds the ID only from the part starting at "###", so the entry keeps its
        // identity when the localised text changes.
        std::snprintf(label, sizeof label, "%s %s###stage.select.plannable", kIconGraphNode,
                      Localize("Plannable"));
        if (ImGui::MenuItem(label)) project->selection.SelectStagePlanItems(stage);
        ImGuiEx::EndMenuFramed();
    }
    ImGui::Separator();
    if (ImGuiEx::BeginMenu(MenuLabel(kIconStyle, "Style", "stage.style"))) {
        if (ImGuiEx::BeginMenu(MenuLabel(kIconStylePreset, "Preset", "stage.style.preset"))) {
            if (ImGui::MenuItem(MenuLabel(nullptr, "Default", "stage.style.preset.default"))) {
                ApplyStageStyleEntry(stage, "stage.style.preset.default");
            }
            // The two greys are applied by key, such as "stage.style.preset.WarmGray", whereas the
            // presets of the next loop bring their own apply function. Both use the same key
            // pattern for their labels.
            for (const char* grey : {"WarmGray", "CoolGray"}) {
                char key[64];
                std::snprintf(key, sizeof key, "stage.style.preset.%s", grey);
                if (ImGui::MenuItem(MenuLabel(nullptr, grey, key)))
                    ApplyStageStyleEntry(stage, key);
            }
            for (const StageColorPreset& preset : StageColorPresets()) {
                char key[64];
                std::snprintf(key, sizeof key, "stage.style.preset.%s", preset.name);
                if (ImGui::MenuItem(MenuLabel(nullptr, preset.name, key))) preset.apply(stage);
            }
            ImGuiEx::EndMenuFramed();
        }
        if (ImGuiEx::BeginMenu(MenuLabel(kIconRandomize, "Randomize", "stage.style.randomize"))) {
            // Each pair holds the label and the key; the key serves both as the menu label's key
            // and as the style entry to apply.
            const char* entries[][2] = {{"Pastel", "stage.style.randomize.pastel"},
                                        {"Normal", "stage.style.randomize.normal"},
                                        {"Neon", "stage.style.randomize.neon"},
                                        {"Colorize", "stage.style.randomize.colorize"}};
            for (const auto& entry : entries) {
                if (ImGui::MenuItem(MenuLabel(nullptr, entry[0], entry[1])))
                    ApplyStageStyleEntry(stage, entry[1]);
            }
            ImGuiEx::EndMenuFramed();
        }
        ImGuiEx::EndMenuFramed();
    }
    ImGui::Separator();
    const std::vector<Stage*> stages = StagesInTree(project);
    // With fewer than two stages there is nothing to merge into, so the submenu is disabled. The
    // list can include this stage, which the loop skips.
    if (ImGuiEx::BeginMenu(MenuLabel(kIconStageMerge, "Merge Into..", "stage.merge.into"),
                           stages.size() >= 2)) {
        for (Stage* other : stages) {
            if (other == stage) continue;
            char label[192];
            // The id after "###" keeps stages with the same display name apart.
            std::snprintf(label, sizeof label, "%s  %s###%d", kIconStage, other->displayName(),
                          other->GetId());
            // The picked stage goes first and the stage whose menu this is second; swapping them
            // would reverse the merge.
            if (ImGui::MenuItem(label)) MergeStages(other, stage);
        }
        ImGuiEx::EndMenuFramed();
    }
}

// --- the frame ------------------------------------------------------------------------------------

void RenderContextMenus(const float viewRect[4]) {
    DocumentContext& document = DocumentContext::Instance();
    // The request is taken once, but the popup stays open for many frames, so the object is posted
    // again under ItemContextTarget, where the popup code below finds it each frame.
    const NamedSlot request = TakeRequest(GlobalRequest::ItemContext);
    auto* requested = static_cast<Identifiable*>(request.object);
    const ImGuiStyle& style = ImGui::GetStyle();
    if (requested != nullptr) {
        PostRequest(GlobalRequest::ItemContextTarget, requested, 0);
        // Other kinds of object still become the target but open no popup here.
        if (requested->isStage() || requested->isStageGroup())
            ImGui::OpenPopup("##context.menu.hierarchy");
    } else {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The rectangle is left, top, right, bottom, with the right and bottom edges outside: for
        // {0, 0, 800, 600} an x of 799 is inside and 800 is not.
        const bool inside = mouse.x >= viewRect[0] && mouse.y >= viewRect[1] &&
                            mouse.x < viewRect[2] && mouse.y < viewRect[3];
        if (inside && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Middle)) LevelCamera();
        // A release over an ImGui window, or while some popup is open, belongs to that window or
        // popup and must not open the scene menu.
        if (inside && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
            ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
            gSceneMenuRequested = true;
        }
    }
    // Covers both popups. The count is handed to PopStyleVars at the very end, so a return in
    // between would leave the style stack unbalanced.
    const int vars = ImGuiEx::PushCompactSpacing(style.ItemSpacing.x);

    if (ImGui::BeginPopup("##context.menu.hierarchy")) {
        const NamedSlot* target = FindSlot(GlobalRequest::ItemContextTarget);
        auto* object = target != nullptr ? static_cast<Identifiable*>(target->object) : nullptr;
        // The object may be deleted while the popup is open, so it is checked by pointer each
        // frame before anything is called on it.
        if (object != nullptr && ReferenceInfo::IsAlive(object)) {
            if (Stage* stage = object->asStage()) {
                RenderStageContextMenu(stage);
            } else if (StageGroup* group = object->asStageGroup()) {
                if (ImGui::MenuItem(MenuLabel(kIconUngroup, "Ungroup", "stage.group.ungroup"))) {
                    UngroupStageGroup(group, false);
                }
            }
        }
        // Runs whenever the popup is open, even if the target has gone or is of another kind, so a
        // hook has to find and check its own target.
        ForEachExpansion(&ExpansionBase::renderContextMenuHierarchy);
        ImGui::EndPopup();
    }

    if (gSceneMenuRequested) {
        // Cleared before opening, so one release opens the popup once and not again in each later
        // frame.
        gSceneMenuRequested = false;
        ImGui::OpenPopup("##context.menu.scene");
    }
    PlanRotateState& rotate = PlanRotateState::Instance();
    // Stays false when the popup or its Rotate submenu is closed, which is how a drag cut short is
    // noticed below.
    bool sliderShown = false;
    if (ImGui::BeginPopup("##context.menu.scene")) {
        Selection* selection = document.GetSelection();
        // One plan item in the selection is enough for the rotation entry, since change leaves out
        // objects that are not items. The tool menus further down compare the whole mask instead,
        // so a selection of mixed kinds gets none of them.
        if (selection != nullptr && (selection->kindMask & PlanItemTypeMask()) != 0) {
            // Taken as finished unless the submenu is open and its slider turns out to be held.
            rotate.finished = true;
            ImGui::PushID("plannable");
            if (ImGuiEx::BeginMenu(MenuLabel(kIconRotate, "Rotate", "plannable.rotate"))) {
                // Has to be cleared before render, which only ever sets it to true.
                rotate.finished = false;
                sliderShown = true;
                rotate.render(*selection);
                ImGuiEx::EndMenuFramed();
            }
            ImGui::PopID();
            ImGui::Separator();
        }
        const TypeRegistry& types = TypeRegistry::Instance();
        if (selection != nullptr && selection->kindMask != 0) {
            if (selection->kindMask == types.TypeBitOf("GeometryItem")) {
                RenderShapeToolMenu(document.GetCurrentProject());
                ImGui::Separator();
            } else if (selection->kindMask == types.TypeBitOf("POIItem")) {
                RenderPOIToolMenu(document.GetCurrentProject());
                ImGui::Separator();
            } else if (selection->kindMask == types.TypeBitOf("AnnotationItem")) {
                // Only the first selected annotation is copied, however many are selected. If the
                // cast fails the entry is drawn disabled.
                Identifiable* first = selection->Front();
                auto* annotation =
                        first != nullptr ? dynamic_cast<AnnotationItem*>(first) : nullptr;
                if (ImGui::MenuItem(
                            MenuLabel(kIconLabeling, "Import as Template", "annotation.import"),
                            nullptr, false, annotation != nullptr)) {
                    CopyAsAnnotationItem(annotation);
                }
                ImGui::Separator();
            }
        }
        // Called with an empty selection too, so expansions can offer entries that need no object.
        ForEachExpansion(&ExpansionBase::renderContextMenuScene);
        // The gizmo's menu: what a model turns and scales about.
        if (ImGuiEx::BeginMenu(MenuLabel(kIconRotate, "Gizmo", "gizmo"))) {
            // The two entries work as a radio pair on one shared flag, and the tick shows which is
            // in force.
            GizmoPivot& pivot = GizmoPivot::Instance();
            if (ImGui::MenuItem(MenuLabel(nullptr, "Turn and Scale About the Box Centre",
                                          "gizmo.pivot.centre"),
                                nullptr, !pivot.atOrigin)) {
                pivot.atOrigin = false;
            }
            if (ImGui::MenuItem(MenuLabel(nullptr, "Turn and Scale About the Model's Origin",
                                          "gizmo.pivot.origin"),
                                nullptr, pivot.atOrigin)) {
                pivot.atOrigin = true;
            }
            ImGuiEx::EndMenuFramed();
        }
        CameraContextMenuRenderer::render();
        ImGui::EndPopup();
    }
    // The gesture ends when the slider is released or no longer drawn.
    if (rotate.active && (rotate.finished || !sliderShown)) rotate.reset();
    ImGuiEx::PopStyleVars(vars);
}

} // namespace Tarn::Studio::IntegrationUI
