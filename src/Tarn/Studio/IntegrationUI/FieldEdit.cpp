/*
 * Opens and closes merge sessions from the state of ImGui's last item, so call both before drawing
 * another widget.
 */
#include "Tarn/Studio/IntegrationUI/FieldEdit.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

void TrackFieldSession() {
    if (ImGui::IsItemActivated()) CommandManager::Get().OpenMergeSession();
}

void EndFieldSession() {
    if (ImGui::IsItemDeactivated()) CommandManager::Get().CloseMergeSession(CommandAction::Redo);
}

} // namespace Tarn::Studio::IntegrationUI
