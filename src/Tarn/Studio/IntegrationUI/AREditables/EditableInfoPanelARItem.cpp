/*
 * Draws the inspectors of info panels, for one panel and for a selection. For a single panel, the
 * traits of its current type decide which property rows appear, and a number of the edits raise a
 * pending bit for the field they touch. The multiple inspector keeps shared values between frames,
 * resets them when Collect reports a new set of items, and copies a changed state machine into
 * each item. Both draw the state machine through FSMRow.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableInfoPanelARItem.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"
#include "Tarn/Studio/IntegrationUI/AREditables/ARItemEditableParts.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The state-machine picker row; true when the UUID changed.
bool FSMRow(UUID& fsm) {
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float m = std::max(padding.x, padding.y);
    // Both paddings take the larger value, so 4 x 3 becomes 4 x 4. This is pushed before the child
    // is opened because GetFrameHeight includes the vertical padding: here the font size plus 8
    // instead of plus 6. The matching pop is at the end, so no return may come between.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(m, m));
    const UUID before = fsm;
    // The child confines the picker to the width of an ordinary item and the height of one frame,
    // so the label can follow on the same line.
    ImGui::BeginChild("##fsm.area", ImVec2(ImGui::CalcItemWidth(), ImGui::GetFrameHeight()), false,
                      ImGuiWindowFlags_NoBackground);
    PickStateMachine("FSM", fsm);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("FSM");
    ImGui::PopStyleVar();
    // The comparison decides, not the picker's own result, so picking the machine already set
    // counts as no change.
    return !(before == fsm);
}

} // namespace

void EditableInfoPanelARItem::render(TypeBase* object, bool) {
    InfoPanelARItem* panel = AsInfoPanelARItem(dynamic_cast<Identifiable*>(object));
    if (panel == nullptr) return;
    target = panel;
    EditableScope scope(panel);
    if (!CollapsingHeaderLocalized("InfoPanelARItem", true)) return;
    RenderIdentityHeader(panel, true);
    if (CollapsingHeaderLocalized("Transform", true)) InputTransform(panel);
    if (CollapsingHeaderLocalized("Properties", true)) {
        const char* names[InfoPanelTypeTraits::kTypeCount];
        for (int i = 0; i < InfoPanelTypeTraits::kTypeCount; ++i) {
            names[i] = InfoPanelTypeTraits::Of(InfoPanelTypeTraits::kFirstType + i).name;
        }
        // The combo counts rows from 0 while the types start at kFirstType, so the offset is taken
        // off here and added back on a pick: type kFirstType + 2 is row 2.
        std::int32_t row = panel->infoPanelType - InfoPanelTypeTraits::kFirstType;
        if (NamedValueCombo(Localize("Type"), names, InfoPanelTypeTraits::kTypeCount, &row) &&
            row + InfoPanelTypeTraits::kFirstType != panel->infoPanelType) {
            panel->infoPanelType = row + InfoPanelTypeTraits::kFirstType;
            panel->pending |= InfoPanelARItem::kPendingType;
        }
        // Looked up after the combo, so a new type already governs the rows below in this frame.
        const InfoPanelTypeTraits& traits = InfoPanelTypeTraits::Of(panel->infoPanelType);
        if (traits.hasText) {
            if (CollapsingHeaderLocalized("Text #1", true)) {
                // Gives the text's input widgets an ID scope of their own; the PopID has to be
                // reached on every path.
                ImGui::PushID("text1");
                if (LocaleStringInput(&panel->text1, 2) != 0) {
                    panel->pending |= InfoPanelARItem::kPendingText;
                }
                ImGui::PopID();
            }
            if (ImGuiEx::ColorPickerButton(LocalizedLabel("Color"), &panel->fontColor.x, false)) {
                panel->pending |= InfoPanelARItem::kPendingFontColor;
            }
        }
        if (traits.hasImage)
            AssetReferenceCombo(Localize("Image #1"), panel->image1, kAssetTexture);
        AssetReferenceCombo(Localize("Header"), panel->header, kAssetTexture);
        AssetReferenceCombo(Localize("Frame"), panel->frame, kAssetTexture);
        // A negative value means the type does not fix the rotation and the user may choose: with
        // -1 the row is drawn, with 0 or more it is left out.
        if (traits.fixedAutoRotate < 0) {
            NamedValueCombo(LocalizedLabel("Auto Rotate"), kAutoRotateNames, 4, &panel->autoRotate);
        }
        // The option is tested first, so the checkbox exists only for types that have it.
        // Switching to a type without it leaves the stored value as it was.
        if (traits.hasFrameOption && ImGui::Checkbox(Localize("Use Frame"), &panel->useFrame)) {
            panel->pending |= InfoPanelARItem::kPendingFrame;
        }
        if (traits.hasRoundedBorderOption &&
            ImGui::Checkbox(Localize("Use Rounded Border"), &panel->useRoundedBorder)) {
            panel->pending |= InfoPanelARItem::kPendingRoundedBorder;
        }
        if (ImGui::Checkbox(LocalizedLabel("isInteractable"), &panel->isInteractable)) {
            panel->pending |= InfoPanelARItem::kPendingInteractable;
        }
    }
    if (CollapsingHeaderLocalized("AR", true)) {
        RenderObjectConfigEditable(panel->objectConfig, panel);
        FSMRow(panel->fsm);
    }
    RenderAppendices(panel);
}

void EditableInfoPanelARItemMultiple::render(TypeBase* object, bool flag) {
    auto* project = dynamic_cast<Project*>(object);
    if (project == nullptr) return;
    if (state.Collect(project, typeid(InfoPanelARItem))) {
        sharedObject = ObjectConfigAR{};
        // The auto-rotate names have indices 0 to 3, so -1 matches none of them.
        sharedAutoRotate = -1;
        sharedFSM = UUID{};
    }
    state.RenderTitle("InfoPanelARItem");
    state.RenderTransformSectionOf<InfoPanelARItem>(sharedAutoRotate);
    if (CollapsingHeaderLocalized("AR", true)) {
        state.RenderObjectConfigRows(sharedObject, InfoPanelARItem::kPendingRange);
        if (FSMRow(sharedFSM)) {
            // The unchecked cast rests on Collect having been given the InfoPanelARItem type. The
            // UUIDs are written before the pending bit is raised, so the new value is in place
            // once the bit is set.
            for (Identifiable* item : state.items)
                static_cast<InfoPanelARItem*>(item)->fsm = sharedFSM;
            state.Raise(InfoPanelARItem::kPendingFSM);
        }
    }
    state.RenderAppendices(project, flag);
}

} // namespace Tarn::Studio::IntegrationUI
