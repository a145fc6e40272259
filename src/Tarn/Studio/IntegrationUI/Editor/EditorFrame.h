#pragma once

namespace Tarn::UI {
class ScreenUI;
}

namespace Tarn::Studio::IntegrationUI {

/// What a frame of the editor showed (for tests and tools).
enum class EditorFrameResult {
    UpdateRequired, ///< only the update-required form (or nothing before the fonts exist)
    SignIn,         ///< only the sign-in form
    Editor,         ///< the whole editor
};

/**
 * The UI screen's per-frame callback: applies the changed preferences; then, while the running
 * version is not allowed (or the server cannot be reached), only the update-required form; while
 * no session is signed in, only the sign-in form; otherwise the queued commands run, the
 * expansions' per-frame hooks, the selection upkeep, the main layout with its panels, the screen
 * layout fit, the shortcuts and, last, the current project's per-frame update. Before the UI's
 * fonts exist the gates run, commands flush and the project updates, but nothing is drawn.
 */
EditorFrameResult RenderEditorFrame(UI::ScreenUI& screen, void* user);
/// The same for the UI screen that hosts the panels (null: none, as in tests).
EditorFrameResult RunEditorFrame(UI::ScreenUI* host);

/// The editor's windows after the registered ones: the panels of the native window being drawn
/// (window migrator), the enabled expansions' windows, then every open per-kind editor.
void RenderViewTypeEditors(UI::ScreenUI* host);

/// The gates of the editor frame, replaceable for tests: the version check and the session.
struct EditorFrameGates {
    bool (*versionAllowed)() = nullptr;   ///< null: VersionChecker::Get().Recheck(false)
    bool (*signedIn)() = nullptr;         ///< null: AccountSession::UpdateCurrent()
    void (*renderUpdateForm)() = nullptr; ///< null: the update-required form
    void (*renderSignInForm)() = nullptr; ///< null: the sign-in form
};
EditorFrameGates& GetEditorFrameGates();

} // namespace Tarn::Studio::IntegrationUI
