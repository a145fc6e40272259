/*
 * Groups a widget's edits into one history entry by opening and closing CommandManager merge
 * sessions on ImGui item events or, for held edits, on the left mouse button.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {
const void* gHeldField = nullptr; // the field whose held session is open
} // namespace

void BeginHeldSession(const void* field) {
    if (gHeldField == field) return;
    // A session still held by another field is closed first, so that gHeldField tracks a single
    // open session.
    if (gHeldField != nullptr) CommandManager::Get().CloseMergeSession(CommandAction::Redo);
    CommandManager::Get().OpenMergeSession();
    gHeldField = field;
}

void EndHeldSessionOnRelease(const void* field) {
    if (gHeldField != field || ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
    CommandManager::Get().CloseMergeSession(CommandAction::Redo);
    gHeldField = nullptr;
}

void TrackFieldSession() {
    if (ImGui::IsItemActivated()) CommandManager::Get().OpenMergeSession();
}

void EndFieldSession() {
    if (ImGui::IsItemDeactivated()) CommandManager::Get().CloseMergeSession(CommandAction::Redo);
}

} // namespace Tarn::Studio::IntegrationUI
