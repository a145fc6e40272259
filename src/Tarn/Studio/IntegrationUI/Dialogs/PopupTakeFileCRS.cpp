/*
 * Asks whether to take the file's coordinate system for the project; it only shows text, and the
 * answer reaches the callback as the result.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupTakeFileCRS.h"

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

namespace Tarn::Studio::IntegrationUI {

void PopupTakeFileCRS::onRender() {
    ImGui::TextUnformatted(Localize("The file names the coordinate system of its positions:"));
    ImGui::TextUnformatted(system.c_str());
    ImGui::TextUnformatted(Localize("Take it as the project's coordinate system?"));
}

} // namespace Tarn::Studio::IntegrationUI
