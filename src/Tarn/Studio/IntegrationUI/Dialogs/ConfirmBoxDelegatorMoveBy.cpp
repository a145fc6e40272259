/*
 * Turns a typed offset into a move of the current project's selection. Each time it draws,
 * onRender() takes the field and parse() refreshes `offset` and `valid`, which gate the Confirm
 * button, the Enter key and onClose(), so a move needs text that reads.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorMoveBy.h"

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Widgets/Notifications.h"

#include <imgui.h>

#include <cfloat>

namespace Tarn::Studio::IntegrationUI {

// Text that does not read leaves `offset` at its last good value, so `valid` has to be checked
// before using it.
void ConfirmBoxDelegatorMoveBy::parse() {
    double values[3] = {0.0, 0.0, 0.0};
    valid = ParseOffsetText(text, values);
    if (valid) offset = filament::math::double3(values[0], values[1], values[2]);
}

void ConfirmBoxDelegatorMoveBy::onRender() {
    ImGui::TextUnformatted(Localize("East, north and height to move the selection by (m)"));
    ImGui::PushItemWidth(-FLT_MIN);
    // Focus is set only in the frame the box appears; setting it every frame would hold the
    // keyboard in the field.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    if (ImGuiEx::InputText("##offset", &text, ImGuiInputTextFlags_EnterReturnsTrue)) entered = true;
    ImGui::PopItemWidth();
    parse();
    if (!valid && !text.empty()) ImGui::TextDisabled("%s", Localize("dE, dN  or  dE, dN, dH"));
}

void ConfirmBoxDelegatorMoveBy::resolveButtons(int* result, bool confirmPressed,
                                               bool cancelPressed) {
    // Enter counts only if the text reads, and the flag is dropped either way, so an Enter on bad
    // text cannot confirm once the text is corrected.
    const bool enter = entered && valid;
    entered = false;
    ConfirmBoxDelegatorBase::resolveButtons(result, confirmPressed || enter, cancelPressed);
}

void ConfirmBoxDelegatorMoveBy::onClose(int result) {
    if (result != Confirmed || !valid) return;
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr || project->selection.selectedList.empty()) {
        PushNotification(kNotifyInfo, Localize("Nothing Moved"), Localize("Nothing is selected."));
        return;
    }
    MoveSelectionBy(project->selection.selectedList, offset);
}

void OpenMoveByBox() { OpenConfirmBox<ConfirmBoxDelegatorMoveBy>(0, {}); }

} // namespace Tarn::Studio::IntegrationUI
