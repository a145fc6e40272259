#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"

#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Saver.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/Window.h"

#include <imgui.h>

#include <filesystem>
#include <string>

namespace Tarn::Studio::IntegrationUI {

void ConfirmBoxQuit::onRender() {
    Project* project = GlobalContext::Instance().GetEditorState();
    const std::string name = project != nullptr && !project->path.empty()
                                     ? project->path.filename().string()
                                     : std::string(Localize("New Project"));
    ImGui::TextWrapped("%s",
                       Localize("The project has unsaved changes. Save them before quitting?"));
    ImGui::TextDisabled("%s", name.c_str());
    ImGui::Spacing();
    const float w = (width() - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    char label[128];
    std::snprintf(label, sizeof label, "%s###button.save", Localize("Save"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = kSave;
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s###button.discard", Localize("Don't Save"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = kDiscard;
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s###button.cancel", Localize("Cancel"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = Cancelled;
}

void ConfirmBoxQuit::resolveButtons(int* result, bool, bool) {
    if (choice != 0) *result = choice;
    choice = 0;
}

const char* ConfirmBoxQuit::title() { return Localize("Unsaved Changes"); }

void OnQuitPromptClosed(int result) {
    GlobalContext& global = GlobalContext::Instance();
    Project* project = global.GetEditorState();
    if (result == ConfirmBoxQuit::kDiscard || project == nullptr) {
        if (result != ConfirmBoxDelegatorBase::Cancelled) global.RequestQuit();
        return;
    }
    if (result != ConfirmBoxQuit::kSave) return;
    if (Saver(project).Save()) {
        global.RequestQuit();
        return;
    }
    // No file yet (or it cannot be written): quit only once the save-as dialog wrote one.
    NFD::FileBrowser::Get().request(
            NFD::FileBrowser::SaveFile,
            [](NFD::FileBrowser::Result chosen, const std::vector<const char*>& paths) {
                Project* current = GlobalContext::Instance().GetEditorState();
                if (chosen != NFD::FileBrowser::Okay || paths.empty() || paths.front() == nullptr ||
                    current == nullptr)
                    return;
                const std::string path = paths.front();
                if (Saver(current).SaveAs(
                            std::filesystem::path(std::u8string(path.begin(), path.end())))) {
                    GlobalContext::Instance().RequestQuit();
                }
            },
            Localize("Save Project As.."), "tsproj");
}

void RequestQuitWithPrompt() {
    Project* project = GlobalContext::Instance().GetEditorState();
    if (project == nullptr || !ProjectChangedSinceSave(project)) {
        GlobalContext::Instance().RequestQuit();
        return;
    }
    OpenConfirmBox<ConfirmBoxQuit>(ConfirmBoxDelegatorBase::NoButtons |
                                           ConfirmBoxDelegatorBase::Wide,
                                   [](int result) { OnQuitPromptClosed(result); });
}

void InstallQuitPrompt(Window& window) {
    window.closeRequestCallback = [](Window&) { RequestQuitWithPrompt(); };
}

} // namespace Tarn::Studio::IntegrationUI
