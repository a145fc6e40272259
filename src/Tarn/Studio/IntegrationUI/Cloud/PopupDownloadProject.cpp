/*
 * Runs the dialog in which the author picks a project snapshot and downloads it. onRender() drives
 * it once per frame: it requests the project list, polls for it, advances a running session and
 * draws the choices. The state in Internal goes from TRANSFER_IDLE through TRANSFER_LIST_REQUESTED
 * and, after submit(), TRANSFER_RUNNING to success or failure. A nonzero result stops the drawing
 * and is what resolveButtons() reports. onClose() then hands the callback the outcome and the
 * project file's path, if a session was made.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/PopupDownloadProject.h"

#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/Widgets/Notifications.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>


namespace Tarn::Studio::IntegrationUI {

struct PopupDownloadProject::Internal {
    Internal(PopupDownloadProject& owner, const CloudServices& services)
        : owner(owner), services(services) {}

    /// Requests the project list once.
    void prepare() {
        // onRender() calls this each frame; leaving the idle state at once keeps it to one
        // request.
        if (state != TRANSFER_IDLE) return;
        state = TRANSFER_LIST_REQUESTED;
        listReply = RequestProjectList(services, AccountSession::GetCookies());
    }

    /// Takes the list once it has arrived.
    void pollList() {
        if (state != TRANSFER_LIST_REQUESTED || !listReply.isReady()) return;
        const Http::Response response = listReply.get();
        if (!response.ok()) {
            failure = "the project list: " + DescribeFailure(response);
            Logger::Instance().Log(LogLevel::Warning, "PopupDownloadProject::pollList() -> {}",
                                   failure);
            state = TRANSFER_FAILED;
            return;
        }
        // The reader fills the list and also decides the next state. Should it give
        // TRANSFER_FAILED, failure is still empty and onRender() falls back to "Bad Request".
        state = ReadDownloadProjectList(response.text, currentManifest().cloudProject, list);
    }

    /// Starts the download of the selected snapshot: over the current project, or into a folder
    /// the author picks.
    void submit() {
        // A negative index means nothing is selected, as with a project that has no snapshots.
        if (list.selectedProject < 0 || list.selectedSnapshot < 0) return;
        const CloudSnapshot& snapshot = list.projects[std::size_t(list.selectedProject)]
                                                .snapshots[std::size_t(list.selectedSnapshot)];
        // Each submit makes a new session; one left from a cancelled folder choice is dropped
        // here.
        session = std::make_unique<SyncDownloadSessionImpl>(services, AccountSession::GetCookies(),
                                                            snapshot.id);
        const TransferManifest current = currentManifest();
        if (replace && !current.projectFile.empty()) {
            if (session->start(current)) state = TRANSFER_RUNNING;
            return;
        }
        // The folder dialog may answer after the popup is gone. The weak pointer lets the callback
        // notice that without keeping anything alive.
        std::weak_ptr<bool> alive = token;
        NFD::FileBrowser::Get().request(
                NFD::FileBrowser::PickFolder,
                [this, alive](NFD::FileBrowser::Result result,
                              const std::vector<const char*>& paths) {
                    // The expiry test must come first: once the token is gone, "this" no longer
                    // points to a live object. A cancelled choice leaves the state as it was, so
                    // the author can press the button again.
                    if (alive.expired() || result != NFD::FileBrowser::Okay || paths.empty() ||
                        !paths[0])
                        return;
                    if (session && session->start(std::string(paths[0]))) state = TRANSFER_RUNNING;
                },
                Localize("Download Project To.."), nullptr);
    }

    /// The open project's file and ids (empty without an open project).
    TransferManifest currentManifest() const {
        const std::optional<TransferProject> current = OpenTransferProject(services);
        return current ? current->manifest(TransferManifest::Ids) : TransferManifest();
    }

    PopupDownloadProject& owner;
    // Held by reference, so the set must outlive the popup, as the process-wide one does.
    const CloudServices& services;
    CloudProjectList list;
    std::string failure; ///< why the project list did not come
    bool replace = false;
    // Zero while the dialog goes on; onRender() does nothing more once it has another value.
    int result = 0;
    int state = TRANSFER_IDLE;
    Http::AsyncResponse listReply;
    std::unique_ptr<SyncDownloadSessionImpl> session;
    std::shared_ptr<bool> token = std::make_shared<bool>(true); // callbacks check the popup lives
};

PopupDownloadProject::PopupDownloadProject(const CloudServices& services, Callback callback)
    : mCallback(std::move(callback)), mInternal(std::make_unique<Internal>(*this, services)) {}

// Defined here, where Internal is complete, because the unique_ptr needs the full type to delete
// it.
PopupDownloadProject::~PopupDownloadProject() = default;

int PopupDownloadProject::transferState() const { return mInternal->state; }
int PopupDownloadProject::result() const { return mInternal->result; }
void PopupDownloadProject::submit() { mInternal->submit(); }

// The button flags are ignored: the outcome is decided in onRender().
void PopupDownloadProject::resolveButtons(int* result, bool, bool) { *result = mInternal->result; }

const char* PopupDownloadProject::icon() { return kIconDownload; }

const char* PopupDownloadProject::title() {
    Internal& in = *mInternal;
    if (in.state == TRANSFER_RUNNING && in.session) {
        return TransferTitle(mTitle, "Downloading project..", in.session->finishedCount(),
                             in.session->queueLength());
    }
    return Localize("Download Project");
}

void PopupDownloadProject::onClose(int result) {
    if (!mCallback) return;
    std::string path;
    // The path is filled in whenever a session exists, also after a failure or a cancel, so the
    // callback must look at the result before using it. The UTF-8 units are copied one by one
    // because a u8string does not convert to a std::string.
    if (mInternal->session) {
        const std::u8string text = mInternal->session->projectFilePath().u8string();
        path.assign(text.begin(), text.end());
    }
    mCallback(this, result, path);
}

void PopupDownloadProject::onRender() {
    Internal& in = *mInternal;
    if (in.result != 0) return; // closing: the result is given
    in.prepare();
    in.pollList();
    if (in.state == TRANSFER_IDLE || in.state == TRANSFER_LIST_REQUESTED) return;
    // A true result from process() means the session has ended, and its state tells how. The
    // matching block below then closes the dialog in this same frame.
    if (in.state == TRANSFER_RUNNING && in.session && in.session->process()) {
        in.state = in.session->state() == SESSION_FINISHED ? TRANSFER_SUCCEEDED : TRANSFER_FAILED;
    }
    if (in.state == TRANSFER_SUCCEEDED) {
        in.result = Confirmed;
        const CloudSnapshot* snapshot =
                in.list.selectedProject >= 0 && in.list.selectedSnapshot >= 0
                        ? &in.list.projects[std::size_t(in.list.selectedProject)]
                                   .snapshots[std::size_t(in.list.selectedSnapshot)]
                        : nullptr;
        PushNotification(kNotifySuccess, Localize("Successfully download project"),
                         snapshot ? snapshot->id : "");
        return;
    }
    if (in.state == TRANSFER_FAILED) {
        in.result = Failed;
        // Which files failed and why, when it came that far.
        const std::string why = in.session ? in.session->failureText() : in.failure;
        PushNotification(kNotifyError, Localize("Failed to download project"),
                         why.empty() ? std::string(Localize("Bad Request")) : why);
        return;
    }

    const bool running = in.state == TRANSFER_RUNNING;
    ImGui::BeginDisabled(running);
    CloudProject* project = in.list.selectedProject >= 0
                                    ? &in.list.projects[std::size_t(in.list.selectedProject)]
                                    : nullptr;
    if (ImGui::BeginCombo(Localize("Project"), project ? project->name.c_str() : "")) {
        for (std::size_t i = 0; i < in.list.projects.size(); ++i) {
            // The index as ID keeps projects with equal names apart.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(in.list.projects[i].name.c_str(),
                                  int(i) == in.list.selectedProject, 0,
                                  ImVec2(ImGui::GetContentRegionAvail().x, 0.0f))) {
                in.list.selectedProject = int(i);
                // The former index belonged to another project's snapshots, so the choice restarts
                // at the first one, or at -1 when there is none.
                in.list.selectedSnapshot = in.list.projects[i].snapshots.empty() ? -1 : 0;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Looked up again because the combo may just have changed the selection. Going from a project
    // without snapshots to one with three sets selectedSnapshot to 0, and the old pointer would
    // then index an empty list.
    project = in.list.selectedProject >= 0 ? &in.list.projects[std::size_t(in.list.selectedProject)]
                                           : nullptr;
    const auto snapshotText = [project](const CloudSnapshot& s) {
        return SnapshotLabel(*project, s);
    };
    // snapshotText dereferences project, so it may be called only where project is known to be
    // set, here and in the combo below.
    const std::string preview =
            project && in.list.selectedSnapshot >= 0
                    ? snapshotText(project->snapshots[std::size_t(in.list.selectedSnapshot)])
                    : std::string();
    if (ImGui::BeginCombo(Localize("Snapshot"), preview.c_str())) {
        if (project) {
            for (std::size_t i = 0; i < project->snapshots.size(); ++i) {
                ImGui::PushID(int(i));
                if (ImGui::Selectable(snapshotText(project->snapshots[i]).c_str(),
                                      int(i) == in.list.selectedSnapshot)) {
                    in.list.selectedSnapshot = int(i);
                }
                ImGui::PopID();
            }
        }
        ImGui::EndCombo();
    }
    const bool hasPath = !in.currentManifest().projectFile.empty();
    // Clears a tick left from when a project file was open, so that the box does not show a choice
    // submit() would pass over.
    if (!hasPath) in.replace = false;
    // Nested in the block for a running transfer; ImGui keeps items disabled when either level
    // asks for it.
    ImGui::BeginDisabled(!hasPath);
    const std::string replaceLabel =
            std::string(Localize("Replace Current Project")) + "###checkbox.replace";
    ImGui::Checkbox(replaceLabel.c_str(), &in.replace);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    // Drawn after both EndDisabled() calls, so that the block around the choices does not also
    // disable Cancel during a transfer.
    if (TransferButtons(kIconDownload, "Download", running, in.result)) in.submit();
    // Cancel stops a running transfer at once; the dialog then closes with Cancelled.
    if (running && in.result == Cancelled && in.session) in.session->cancel();
    if (running) TransferSpinner();
}

PopupDownloadProject* OpenDownloadProjectPopup(PopupDownloadProject::Callback callback) {
    // NoButtons, because onRender() draws its own through TransferButtons().
    return OpenConfirmBox<PopupDownloadProject>(ConfirmBoxDelegatorBase::NoButtons, nullptr,
                                                GetCloudServices(), std::move(callback));
}

} // namespace Tarn::Studio::IntegrationUI
