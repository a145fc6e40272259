/*
 * Warns that a new FSM project overwrites the current one and passes the user's answer to
 * onCloseCallback. Nothing is overwritten by the box itself.
 */
#include "Tarn/VisualFSM/Editor/PopupNewFSMProject.h"

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::VisualFSM {

void PopupNewFSMProject::onRender() {
    ImGui::Indent(4.0f);
    ImGuiEx::TextBox(
            Studio::Localize("Creating a new FSM Project will overwrite the current project."));
    ImGuiEx::TextBox(Studio::Localize("Overwrite current FSM project?"));
    ImGui::Unindent(4.0f);
}

void PopupNewFSMProject::onClose(int result) {
    // The callback gets the box as well, so it can reach the project pointer; with none set, the
    // answer is ignored.
    if (onCloseCallback) onCloseCallback(*this, result);
}

const char* PopupNewFSMProject::title() { return Studio::Localize("Create New FSM Project"); }

const char* PopupNewFSMProject::icon() { return kIconFile; }

} // namespace Tarn::VisualFSM
