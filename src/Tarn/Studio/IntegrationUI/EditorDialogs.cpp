#include "Tarn/Studio/IntegrationUI/ConfirmBoxDelegatorImportOptions.h"
#include "Tarn/Studio/IntegrationUI/ConfirmBoxDelegatorTranslation.h"
#include "Tarn/Studio/IntegrationUI/PopupApplyCRS.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <cfloat>

// The small option dialogs: a title, an icon and a callback given by the opener, which is called
// with the dialog and the result whatever the result is.

namespace Tarn::Studio::IntegrationUI {

void ConfirmBoxDelegatorTranslation::onRender() {
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::Text("%s", Localize("Translation"));
    ImGuiEx::DragDouble3("###input.translation", translation, 0.1f, 0.0f, 0.0f, "%.3f");
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorImportOptions::onRender() {
    ImGui::RadioButton(Localize("APPEND"), &mode, Append);
    ImGui::RadioButton(Localize("UPSERT"), &mode, Upsert);
}

void PopupApplyCRS::onRender() {
    if (ImGui::RadioButton(Localize("CONVERT the existing coordinates to match new CRS"), convert))
        convert = true;
    if (ImGui::RadioButton(Localize("KEEP the positions of the existing coordinates"), !convert))
        convert = false;
}

} // namespace Tarn::Studio::IntegrationUI
