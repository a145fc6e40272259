/*
 * Shows one bool as two radio buttons: each is marked when `convert` has its value and sets that
 * value when clicked.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupApplyCRS.h"

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

namespace Tarn::Studio::IntegrationUI {

void PopupApplyCRS::onRender() {
    if (ImGui::RadioButton(Localize("CONVERT the existing coordinates to match new CRS"), convert))
        convert = true;
    if (ImGui::RadioButton(Localize("KEEP the positions of the existing coordinates"), !convert))
        convert = false;
}

} // namespace Tarn::Studio::IntegrationUI
