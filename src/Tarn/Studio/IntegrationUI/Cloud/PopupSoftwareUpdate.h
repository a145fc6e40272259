#pragma once

#include "Tarn/Studio/IntegrationUI/Cloud/LandingForms.h"

namespace Tarn::Studio::IntegrationUI {

class VersionChecker;
struct CloudServices;

/**
 * The body of the "Check for update" box: the running version, and either "Tessary is up to
 * date." or the newest version with a button that opens the download page in the web browser
 * (the editor keeps running). Making the box asks the server once; a failed request keeps the
 * versions known before.
 */
class PopupSoftwareUpdate {
public:
    PopupSoftwareUpdate(VersionChecker& checker, const CloudServices& services);

    /// Draws the body inside the current ImGui window.
    void onRender();
    void onClose() {}
    bool isConfirmEnabled() const { return true; }
    /// The localised title "Check for update".
    const char* title() const;
    /// The icon-font glyph of the box.
    static constexpr unsigned kIcon = 0xE1EB;

    /// Whether the running version is not older than the newest one.
    bool isUpToDate() const;
    /// Where "Open Download Page" was last drawn (empty while up to date).
    const FormRect& downloadButton() const { return mDownloadButton; }

private:
    VersionChecker& mChecker;       // not owned
    const CloudServices& mServices; // not owned
    FormRect mDownloadButton;
};

} // namespace Tarn::Studio::IntegrationUI
