/*
 * Draws the rows of one model's AR appendix, writing straight into its fields. A class id edit or
 * a state machine pick also raises its own bit in the appendix's pending mask, while the object
 * configuration rows are left to RenderObjectConfigEditable, which gets the host as well.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARModel.h"

#include <imgui.h>

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"
#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

void EditableAppendixARModel::renderAppendix(AppendixARModel& appendix) {
    if (!CollapsingHeaderLocalized("AR", true)) {
        return;
    }
    if (ImGuiEx::InputText(KeyedLabel("Class ID", "Class ID").c_str(), &appendix.classId)) {
        // The bit is or-ed in, so a state machine change already waiting in the mask is kept.
        appendix.pending |= AppendixARModel::kPendingClassId;
    }
    RenderObjectConfigEditable(appendix.objectConfig, appendix.GetHost());
    if (PickStateMachine("FSM", appendix.fsm)) {
        appendix.pending |= AppendixARModel::kPendingStateMachine;
    }
}

} // namespace Tarn::Studio::IntegrationUI
