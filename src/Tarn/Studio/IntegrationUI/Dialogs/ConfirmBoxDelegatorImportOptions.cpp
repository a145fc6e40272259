/*
 * Offers two radio buttons that write the chosen Mode value straight into `mode`, where the
 * closing callback can read it.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorImportOptions.h"

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

namespace Tarn::Studio::IntegrationUI {

void ConfirmBoxDelegatorImportOptions::onRender() {
    ImGui::RadioButton(Localize("APPEND"), &mode, Append);
    ImGui::RadioButton(Localize("UPSERT"), &mode, Upsert);
}

} // namespace Tarn::Studio::IntegrationUI
