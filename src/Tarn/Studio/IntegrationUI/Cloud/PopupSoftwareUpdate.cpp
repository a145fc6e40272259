/*
 * Shows the running version beside the newest known one and offers the download page when the
 * running one is older. The constructor triggers one request through the checker, and onRender()
 * compares the checker's versions anew each frame, so an answer that arrives later changes the
 * body by itself. The rectangle of the button is recorded while drawing and is empty whenever the
 * button is not shown.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/PopupSoftwareUpdate.h"

#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/LandingFormWindow.h"
#include "Tarn/Studio/IntegrationUI/Cloud/VersionChecker.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cfloat>
#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Moves the cursor by half of the free width: with 300 available and a text 100 wide, it starts
// 100 further right.
void CentredText(const std::string& text) {
    float width = ImGui::CalcTextSize(text.c_str()).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         (ImGui::GetContentRegionAvail().x - width) * 0.5f);
    ImGui::TextUnformatted(text.c_str());
}

} // namespace

PopupSoftwareUpdate::PopupSoftwareUpdate(VersionChecker& checker, const CloudServices& services)
    : mChecker(checker), mServices(services) {
    mChecker.update(); // its answer shows in the body; the cached validity stays as it was
}

const char* PopupSoftwareUpdate::title() { return Localize("Check for update"); }

// Built on operator< alone, so an equal version and one newer than the latest known both count as
// up to date.
bool PopupSoftwareUpdate::isUpToDate() const { return !(mChecker.current() < mChecker.latest()); }

void PopupSoftwareUpdate::onRender() {
    // Cleared first, because the early return below would otherwise leave the rectangle of an
    // earlier frame.
    mDownloadButton = {};
    LandingGap();
    PushLandingFont(2);
    CentredText("Tessary " + mChecker.current().text());
    PopLandingFont(2);
    LandingGap();
    if (isUpToDate()) {
        CentredText(Localize("Tessary is up to date."));
        LandingGap();
        return;
    }
    // Comes after the early return so that each push meets its PopItemWidth() at the end.
    ImGui::PushItemWidth(-FLT_MIN);
    CentredText(mChecker.latest().text() + " " + Localize("available"));
    LandingGap();
    // ImGui takes the ID only from "###" onwards, so the button keeps its identity when the
    // translated label changes.
    std::string label = std::string(Localize("Open Download Page")) + "###button.download.page";
    if (ImGui::Button(label.c_str(), ImVec2(-FLT_MIN, 0.0f))) {
        mServices.openInBrowser(ContentServerEndpoint(mServices, "/api/v1/download"));
    }
    // These calls describe the last item drawn, so they must follow the button before anything
    // else is drawn.
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    mDownloadButton = {min.x, min.y, max.x, max.y};
    ImGui::PopItemWidth();
}

PopupSoftwareUpdate* OpenSoftwareUpdatePopup(VersionChecker& checker,
                                             const CloudServices& services) {
    // The box keeps references to both arguments, so the checker and the services must outlive it.
    return OpenConfirmBox<PopupSoftwareUpdate>(ConfirmBoxDelegatorBase::NoCancelButton, nullptr,
                                               checker, services);
}

PopupSoftwareUpdate* OpenSoftwareUpdatePopup() {
    return OpenSoftwareUpdatePopup(VersionChecker::Get(), GetCloudServices());
}

} // namespace Tarn::Studio::IntegrationUI
