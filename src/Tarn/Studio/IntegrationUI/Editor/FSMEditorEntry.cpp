/*
 * Connects the state-machine editor's window to the window registry and to a menu entry; both
 * functions work on the one window GetFSMEditorWindow returns.
 */
#include "Tarn/Studio/IntegrationUI/Editor/FSMEditorEntry.h"

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/Shell/FileAction.h"
#include "Tarn/Studio/IntegrationUI/App/WindowRegistry.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"

namespace Tarn::Studio::IntegrationUI {

void RegisterFSMEditorWindow() {
    VisualFSM::EditorWindow& window = VisualFSM::GetFSMEditorWindow();
    // A handler that is already set is kept. This check runs on each call, the registration below
    // once per process.
    if (!window.saveHandler)
        window.saveHandler = [](VisualFSM::EditorWindow&) { FileAction::SaveProject(); };
    static bool registered = false;
    if (registered) return;
    registered = true;
    WindowRegistry::Instance().Register(
            [](UI::ScreenUI*, void*) { VisualFSM::GetFSMEditorWindow().render(); },
            "Visual FSM###window.fsm", {}, {});
}

void RenderFSMEditorMenuItem() {
    VisualFSM::EditorWindow& window = VisualFSM::GetFSMEditorWindow();
    char label[256];
    // ImGui takes the identity from the part after "###", so translating the title does not change
    // it.
    std::snprintf(label, sizeof label, "%s###menu.windows.fsm", Localize("Visual FSM"));
    if (ImGui::MenuItem(label, nullptr, window.open)) window.open = !window.open;
}

} // namespace Tarn::Studio::IntegrationUI
