#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

namespace Tarn::Studio {
class Window;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * "Unsaved Changes": asked before the editor quits with a project that changed since it was
 * opened, created or saved. Save (result 2) writes the project (through the save-as dialog when
 * it has no file yet) and quits once it is written; Don't Save (result 3) quits; Cancel (result
 * 1) keeps the editor open.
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
};

/// Quits at once when nothing would be lost, else asks through ConfirmBoxQuit.
void RequestQuitWithPrompt();
/// What the box's answer does (also for tests).
void OnQuitPromptClosed(int result);
/// Makes a close request of the main window ask as well.
void InstallQuitPrompt(Window& window);

} // namespace Tarn::Studio::IntegrationUI
