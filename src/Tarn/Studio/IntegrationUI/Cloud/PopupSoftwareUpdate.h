#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Cloud/LandingForms.h"

namespace Tarn::Studio::IntegrationUI {

class VersionChecker;
struct CloudServices;

/**
 * The "Check for update" box: the running version, and either "Tessary is up to
 * date." or the newest version with a button that opens the download page in the web browser
 * (the editor keeps running). Making the box asks the server once; a failed request keeps the
 * versions known before.
 */
class PopupSoftwareUpdate : public ConfirmBoxDelegatorBase {
public:
    PopupSoftwareUpdate(VersionChecker& checker, const CloudServices& services);

    /// Draws the body inside the current ImGui window.
    void onRender() override;
    void onClose(int) override {}
    bool isConfirmEnabled() override { return true; }
    /// The localised title "Check for update".
    const char* title() override;
    const char* icon() override { return kIconQuestion; }

    /// Whether the running version is not older than the newest one.
    bool isUpToDate() const;
    /// Where "Open Download Page" was last drawn (empty while up to date).
    const FormRect& downloadButton() const { return mDownloadButton; }

private:
    VersionChecker& mChecker;       // not owned
    const CloudServices& mServices; // not owned
    FormRect mDownloadButton;
};

/// Opens the "Check for update" box (made once, asking the server when it is made; while it is
/// registered, only its open request is set).
PopupSoftwareUpdate* OpenSoftwareUpdatePopup(VersionChecker& checker,
                                             const CloudServices& services);
/// The box over the process-wide checker and services (the main menu's "Check for update").
PopupSoftwareUpdate* OpenSoftwareUpdatePopup();

} // namespace Tarn::Studio::IntegrationUI
