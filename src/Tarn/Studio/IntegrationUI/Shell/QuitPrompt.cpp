/*
 * Holds back an action that would lose unsaved changes until the user has answered.
 * RunAfterUnsavedPrompt runs the action at once or stores it in the box; a button click sets
 * choice, resolveButtons turns it into the box's result, and OnQuitPromptClosed takes the stored
 * action and runs, saves first or drops it. When a plain save fails, the action travels on inside
 * the save-as callback.
 */
#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"

#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/Window.h"

#include <imgui.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

void ConfirmBoxQuit::onRender() {
    Project* project = GlobalContext::Instance().GetEditorState();
    const std::string name = project != nullptr && !project->path.empty()
                                     ? project->path.filename().string()
                                     : std::string(Localize("New Project"));
    ImGui::TextWrapped("%s", Localize(question));
    ImGui::TextDisabled("%s", name.c_str());
    ImGui::Spacing();
    // Three buttons share the width left by the two gaps between them: width 320 with spacing 10
    // gives 100 each.
    const float w = (width() - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    char label[128];
    // ImGui derives the id from the part after "###", so the button keeps its identity in every
    // language.
    std::snprintf(label, sizeof label, "%s###button.save", Localize("Save"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = kSave;
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s###button.discard", Localize("Don't Save"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = kDiscard;
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s###button.cancel", Localize("Cancel"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = Cancelled;
}

// The two flags are ignored, so only the box's own buttons give a result here. Clearing choice
// makes one click count once; without a click the result stays as it was.
void ConfirmBoxQuit::resolveButtons(int* result, bool, bool) {
    if (choice != 0) *result = choice;
    choice = 0;
}

const char* ConfirmBoxQuit::title() { return Localize("Unsaved Changes"); }

namespace {

/// The open box, or null.
ConfirmBoxQuit* OpenPrompt() {
    return static_cast<ConfirmBoxQuit*>(ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxQuit>()));
}

} // namespace

void OnQuitPromptClosed(int result) {
    ConfirmBoxQuit* box = OpenPrompt();
    // Taken now: the box may be asked again (and its action replaced) before a dialog answers.
    std::function<void()> proceed = box != nullptr ? std::move(box->proceed) : nullptr;
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    if (box != nullptr) box->proceed = nullptr;
    // Without a box or a stored action, the answer applies to quitting.
    if (!proceed) proceed = [] { GlobalContext::Instance().RequestQuit(); };
    Project* project = GlobalContext::Instance().GetEditorState();
    // With no project there is nothing to write, so Save acts like Don't Save.
    if (result == ConfirmBoxQuit::kDiscard ||
        (project == nullptr && result == ConfirmBoxQuit::kSave)) {
        proceed();
        return;
    }
    // Cancel ends here, with the stored action already dropped.
    if (result != ConfirmBoxQuit::kSave) return;
    if (Saver(project).Save()) {
        proceed();
        return;
    }
    // No file yet (or it cannot be written): go on only once the save-as dialog wrote one.
    NFD::FileBrowser::Get().request(
            NFD::FileBrowser::SaveFile,
            [proceed](NFD::FileBrowser::Result chosen, const std::vector<const char*>& paths) {
                // The project is looked up again because another may be current by the time the
                // dialog answers.
                Project* current = GlobalContext::Instance().GetEditorState();
                if (chosen != NFD::FileBrowser::Okay || paths.empty() || paths.front() == nullptr ||
                    current == nullptr)
                    return;
                const std::string path = paths.front();
                // The bytes are passed as UTF-8, so the path does not depend on the platform's
                // narrow encoding.
                if (Saver(current).SaveAs(
                            std::filesystem::path(std::u8string(path.begin(), path.end())))) {
                    proceed();
                }
            },
            Localize("Save Project As.."), "tsproj");
}

void RunAfterUnsavedPrompt(std::function<void()> proceed, const char* question) {
    Project* project = GlobalContext::Instance().GetEditorState();
    if (project == nullptr || !ProjectChangedSinceSave(project)) {
        if (proceed) proceed();
        return;
    }
    ConfirmBoxQuit* box = OpenConfirmBox<ConfirmBoxQuit>(
            ConfirmBoxDelegatorBase::NoButtons | ConfirmBoxDelegatorBase::Wide,
            [](int result) { OnQuitPromptClosed(result); });
    // Only the pointer is kept, so the question must outlive the box; a string literal does.
    box->question = question;
    box->proceed = std::move(proceed);
}

void RequestQuitWithPrompt() {
    RunAfterUnsavedPrompt([] { GlobalContext::Instance().RequestQuit(); },
                          "The project has unsaved changes. Save them before quitting?");
}

void InstallQuitPrompt(Window& window) {
    window.closeRequestCallback = [](Window&) { RequestQuitWithPrompt(); };
}

} // namespace Tarn::Studio::IntegrationUI
