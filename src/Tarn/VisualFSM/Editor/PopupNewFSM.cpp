/*
 * Asks for a name and an optional machine to copy, then requests the new machine from the project.
 * onRender only fills name and importSource; nothing is created until the box closes and the
 * callback set by Open sees Confirmed.
 */
#include "Tarn/VisualFSM/Editor/PopupNewFSM.h"

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/VisualFSM/Editor/FSMProjectView.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"

namespace Tarn::VisualFSM {

void PopupNewFSM::onRender() {
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::TextUnformatted(Studio::Localize("Name"));
    ImGuiEx::InputText("###input.name", &name);
    ImGui::TextUnformatted(Studio::Localize("Import"));
    // The combo works with ids, so a nil UUID stands for "no source", and a nil choice clears
    // importSource again.
    UUID source = importSource ? importSource->uuid : UUID{};
    if (project && ComboFSM(*project, "menu.import", source)) {
        importSource = source.isNil() ? nullptr : project->findFSM(source);
    }
    ImGui::PopItemWidth();
}

std::string PopupNewFSM::resolvedName() const {
    if (!name.empty()) return name;
    // With no typed name, a source called "Door" gives "Door (imported)".
    return importSource ? importSource->name + " (imported)" : std::string("(new FSM)");
}

void PopupNewFSM::onClose(int result) {
    if (onCloseCallback) onCloseCallback(*this, result);
}

const char* PopupNewFSM::title() { return Studio::Localize("Create New FSM"); }

const char* PopupNewFSM::icon() { return kIconFile; }

void PopupNewFSM::Open(FSMProject* project) {
    auto* box = Studio::OpenConfirmBox<PopupNewFSM>(0, {}, project);
    box->project = project;
    box->onCloseCallback = [](PopupNewFSM& dialog, int result) {
        // The fields are read here, at closing time, so the callback sees the last edits; any
        // result other than Confirmed leaves the project alone.
        if (result == Confirmed && dialog.project) {
            dialog.project->requestCreateFSM(dialog.resolvedName(), dialog.importSource, true);
        }
    };
}

} // namespace Tarn::VisualFSM
