/*
 * Draws one full-width row of three draggable numbers that edit `translation` in place, so the
 * callback run on closing finds the values there.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorTranslation.h"

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <cfloat>

namespace Tarn::Studio::IntegrationUI {

void ConfirmBoxDelegatorTranslation::onRender() {
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::Text("%s", Localize("Translation"));
    ImGuiEx::DragDouble3("###input.translation", translation, 0.1f, 0.0f, 0.0f, "%.3f");
    ImGui::PopItemWidth();
}

} // namespace Tarn::Studio::IntegrationUI
