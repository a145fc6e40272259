#include "Tarn/Studio/IntegrationUI/Editor/EditorFrame.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/LandingForms.h"
#include "Tarn/Studio/IntegrationUI/Cloud/VersionChecker.h"
#include "Tarn/Studio/IntegrationUI/Windows/AssetBrowser.h"
#include "Tarn/Studio/IntegrationUI/Menus/ContextMenus.h"
#include "Tarn/Studio/IntegrationUI/Document/DirectEdits.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorRegistry.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/Editor/LandingBackground.h"
#include "Tarn/Studio/IntegrationUI/Editor/MainLayout.h"
#include "Tarn/Studio/IntegrationUI/Editor/SceneSetup.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"
#include "Tarn/Studio/IntegrationUI/Editor/WindowMigrator.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/UI/ScreenUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>

namespace Tarn::Studio::IntegrationUI {

namespace {

// The drop of a dragged asset onto the first two views, each at its camera's ground height.
void RenderAssetDropTarget(const std::array<float, 4>& dockRect) {
    const std::array<Screen*, 4> screens = GetViewScreens();
    std::array<double, 2> elevations{};
    std::array<AssetDropView, 2> views{};
    for (std::size_t i = 0; i < views.size(); ++i) {
        Screen* screen = screens[i];
        if (screen == nullptr) continue;
        views[i].screen = screen;
        views[i].flags = AssetDropView::kAcceptsDrops;
        CameraManipulator* manipulator = screen->getManipulator();
        if (manipulator != nullptr && manipulator->getParameter("elevation", elevations[i])) {
            views[i].elevation = &elevations[i];
        }
    }
    AssetDropTarget(dockRect, views);
}

bool UiReady() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    return context != nullptr && ImGui::GetIO().Fonts != nullptr &&
           ImGui::GetIO().Fonts->Fonts.Size > 0;
}

} // namespace

EditorFrameGates& GetEditorFrameGates() {
    static EditorFrameGates gates;
    return gates;
}

EditorFrameResult RenderEditorFrame(UI::ScreenUI& screen, void*) { return RunEditorFrame(&screen); }

void RenderViewTypeEditors(UI::ScreenUI* host) {
    WindowMigrator::Instance().render(host);
    ForEachEnabledExpansion(&ExpansionBase::renderWindows);
    ViewTypeEditorRegistry::Instance().RenderOpen();
}

EditorFrameResult RunEditorFrame(UI::ScreenUI* host) {
    const EditorFrameGates& gates = GetEditorFrameGates();
    GlobalContext::Instance().SavePreferenceWhenDue(std::chrono::steady_clock::now());
    ApplyPreferenceChanges();

    const bool ready = UiReady();

    const bool versionAllowed =
            gates.versionAllowed ? gates.versionAllowed() : VersionChecker::Get().Recheck(false);
    if (!versionAllowed) {
        if (ready) {
            if (gates.renderUpdateForm) gates.renderUpdateForm();
            else RenderUpdateRequiredForm();
            RenderModalLayer();
        }
        return EditorFrameResult::UpdateRequired;
    }
    const bool signedIn = gates.signedIn ? gates.signedIn() : AccountSession::UpdateCurrent();
    if (!signedIn) {
        if (ready) {
            if (gates.renderSignInForm) {
                gates.renderSignInForm();
            } else {
                DrawLandingBackground(GetLandingBackground());
                RenderSignInForm();
            }
            RenderModalLayer();
        }
        return EditorFrameResult::SignIn;
    }
    if (ready) {
        RenderModalLayer();
        // A prompt of the main window shows above the panels' windows of their own.
        WindowMigrator::Instance().keepModalsOnTop(host, ImGui::GetTopMostPopupModal() != nullptr);
    }

    CommandManager::Get().Flush();
    // No manager has claimed this frame's keys yet. A manager that claimed the last one keeps its
    // flag otherwise: the state-machine editor's, when its window closed under the pointer, held
    // every main shortcut (Ctrl+Z among them) until that window came back.
    ShortcutManager::ResetAll();
    ForEachEnabledExpansion(&ExpansionBase::update);
    GlobalContext& global = GlobalContext::Instance();
    Project* project = global.GetEditorState();
    if (project != nullptr) project->selection.SyncCurrent();

    // Windows, menus and shortcuts may edit the document in place, outside the commands.
    BeginDirectEditWatch();
    if (ready) {
        RenderMainLayout();
        GetShellHooks().refreshCurrentLayerForMode();
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        GetDockSpaceRect(minX, minY, maxX, maxY);
        const float viewRect[4] = {minX, minY, maxX, maxY};
        RenderContextMenus(viewRect);
        RenderViewTypeEditors(host);
        RenderAssetDropTarget({minX, minY, maxX, maxY});
        const ImGuiIO& io = ImGui::GetIO();
        FitScreenLayout(DockRectToPixels(minX, minY, maxX, maxY, io.DisplaySize.y,
                                         io.DisplayFramebufferScale.x,
                                         io.DisplayFramebufferScale.y));
    }
    GetShellHooks().updateShortcuts();
    EndDirectEditWatch();
    // What this frame's windows and keys asked for is done now (outside the watch: commands are
    // no edits in place), so that the plan and the scene, which take it in below and when the
    // views are drawn, show it in this frame: a key's edit shows in the frame that took the key
    // in, not one frame (a whole drawing of the screen) later.
    CommandManager::Get().Flush();
    UpdateGizmoTargets();
    // Last, the project's per-frame update: what this frame's commands, inspectors and tools
    // asked for is applied to the scene and plan objects. Fetched again, as a shortcut may have
    // replaced the project.
    if (Project* current = global.GetEditorState()) current->update();
    // The title says "*" before the project's name while it has unsaved changes.
    global.SetTitleUnsaved(ProjectChangedSinceSaveKept(global.GetEditorState()));
    return EditorFrameResult::Editor;
}

} // namespace Tarn::Studio::IntegrationUI
