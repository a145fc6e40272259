#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <functional>

namespace Tarn::Studio {
class Window;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * "Unsaved Changes": asked before anything replaces or closes a project that changed since it was
 * opened, created or saved (quitting, a new project, opening another). Save (result 2) writes the
 * project (through the save-as dialog when it has no file yet) and goes on once it is written;
 * Don't Save (result 3) goes on without writing; Cancel (result 1) changes nothing.
 */
class ConfirmBoxQuit : public ConfirmBoxDelegatorBase {
public:
    static constexpr int kSave = Confirmed;
    static constexpr int kDiscard = Failed;

    void onRender() override;
    void resolveButtons(int* result, bool confirmPressed, bool cancelPressed) override;
    const char* title() override;

    /// The button pressed in this frame (0 none).
    int choice = 0;
    /// The question above the buttons (a localization key).
    const char* question = "The project has unsaved changes. Save them before quitting?";
    /// What goes on after Save or Don't Save.
    std::function<void()> proceed;
};

/**
 * Runs `proceed` at once when nothing would be lost, else asks through ConfirmBoxQuit with the
 * question (a localization key) and runs it after Save (once the project is written) or Don't
 * Save. A second request while the box is open replaces the first.
 */
void RunAfterUnsavedPrompt(
        std::function<void()> proceed,
        const char* question = "The project has unsaved changes. Save them first?");
/// Quits at once when nothing would be lost, else asks through ConfirmBoxQuit.
void RequestQuitWithPrompt();
/// What the box's answer does (also for tests).
void OnQuitPromptClosed(int result);
/// Makes a close request of the main window ask as well.
void InstallQuitPrompt(Window& window);

} // namespace Tarn::Studio::IntegrationUI
