/*
 * Runs the upload dialog as a state machine that advances by one step per frame in onRender(). The
 * project list is requested and read first, then the form is shown, and submit() starts a session
 * that is processed until it ends. If the server refuses because of a newer version, the dialog
 * returns to the ready state and renderMerge() replaces the form until the merge is applied; the
 * next upload then names both parents. Closing is driven by a non-zero result, which
 * resolveButtons() passes on.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/PopupUploadProject.h"

#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/PopupMergeProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ProjectMergeSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"
#include "Tarn/Studio/Widgets/Notifications.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <optional>
#include <string>


namespace Tarn::Studio::IntegrationUI {

// Holds everything that lasts between frames. At most one of two activities matters at a time: the
// upload in session, or the merge in merge, which exists only while newer is set.
struct PopupUploadProject::Internal {
    Internal(PopupUploadProject& owner, const CloudServices& services, std::function<void()> saveAs)
        : owner(owner), services(services), saveAs(std::move(saveAs)) {}

    // Called every frame, but acts only in the idle state, which is never entered again; so a
    // dialog requests the list once.
    void prepare() {
        if (state != TRANSFER_IDLE) return;
        state = TRANSFER_LIST_REQUESTED;
        listReply = RequestProjectList(services, AccountSession::GetCookies());
    }

    void pollList() {
        if (state != TRANSFER_LIST_REQUESTED || !listReply.isReady()) return;
        const Http::Response response = listReply.get();
        // A failed list ends the dialog: onRender() sees TRANSFER_FAILED in the same frame and, as
        // there is no session yet, reports this failure text.
        if (!response.ok()) {
            failure = "the project list: " + DescribeFailure(response);
            Logger::Instance().Log(LogLevel::Warning, "PopupUploadProject::pollList() -> {}",
                                   failure);
            state = TRANSFER_FAILED;
            return;
        }
        const std::optional<TransferProject> current = OpenTransferProject(services);
        // Without an open project the manifest stays empty, and so does the name taken from its
        // file.
        const TransferManifest manifest =
                current ? current->manifest(TransferManifest::Ids) : TransferManifest();
        // u8string() yields char8_t, so the bytes are copied one by one into a plain string, which
        // keeps them UTF-8 on every platform. A file "Demo.x" gives the name "Demo".
        const std::u8string stem = manifest.projectFile.stem().u8string();
        state = ReadUploadProjectList(response.text, manifest.cloudProject,
                                      std::string(stem.begin(), stem.end()), list, name);
    }

    /// Uploads the current project under the name and description (a new session each time).
    void submit() {
        std::optional<TransferProject> current = OpenTransferProject(services);
        // With no project open, the state stays as it is and the form remains.
        if (!current) return;
        session = std::make_unique<SyncUploadSessionImpl>(services, AccountSession::GetCookies(),
                                                          std::move(*current), name, description,
                                                          saveAs);
        // Must be set before start(). It is empty unless a merge was applied in this dialog.
        session->setMergedParent(mergedParent);
        // If the session does not start, the state is left alone, so the form stays usable and can
        // be submitted again.
        if (session->start()) state = TRANSFER_RUNNING;
    }

    /// Downloads the newer version and merges the project with it.
    void startMerge() {
        std::optional<TransferProject> current = OpenTransferProject(services);
        // Needs the refused upload's newer version, which tells the session what to download.
        // Progress and failure are read later from the session's stage, in renderMerge().
        if (!current || !newer) return;
        merge = std::make_unique<ProjectMergeSession>(services, AccountSession::GetCookies(),
                                                      std::move(*current), *newer);
        merge->start();
    }

    /// Brings the merged project in; the upload that follows names both its parents.
    void applyMerge() {
        // When apply() fails, nothing below runs: the newer version and the session both stay.
        if (!merge || !merge->apply()) return;
        // The base snapshot and the author are read before the two resets destroy their sources.
        // With newer gone, renderMerge() returns false and the upload form comes back.
        mergedParent = merge->baseSnapshot();
        owner.flags &= ~std::uint32_t(ConfirmBoxDelegatorBase::Wide);
        merged = newer ? newer->author : std::string();
        newer.reset();
        merge.reset();
    }

    /// The merge's steps while the dialog offers or runs it; true while it draws the dialog.
    bool renderMerge() {
        if (merge) merge->process();
        // Only the merge is dropped, not newer, so the dialog keeps offering "Merge" and shows the
        // reason in red above it.
        if (merge && merge->stage() == ProjectMergeSession::Stage::Failed) {
            mergeFailure = merge->failure();
            merge.reset();
            owner.flags &= ~std::uint32_t(ConfirmBoxDelegatorBase::Wide);
        }
        if (!newer) return false;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.8f, 0.2f, 1.0f));
        ImGui::TextWrapped("%s", newer->message.c_str());
        ImGui::PopStyleColor();
        if (!mergeFailure.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.4f, 1.0f));
            ImGui::TextWrapped("%s", mergeFailure.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::Spacing();
        const bool downloading = merge && merge->stage() == ProjectMergeSession::Stage::Downloading;
        if (!merge) {
            ImGui::TextWrapped("%s", Localize("Merge downloads the newer version and merges "
                                              "your changes with it; then upload the merged "
                                              "project."));
        } else if (merge->stage() == ProjectMergeSession::Stage::Ready) {
            // With nothing to choose, the merge is applied without a click, and returning false
            // lets the upload form appear in this same frame.
            if (merge->conflicts().empty()) {
                applyMerge();
                return false;
            }
            // Wide while the conflicts show: mine and theirs side by side, each readable; the
            // view shows the objects in conflict selected.
            if ((owner.flags & ConfirmBoxDelegatorBase::Wide) == 0) merge->selectConflicts();
            owner.flags |= ConfirmBoxDelegatorBase::Wide;
            DrawMergeChoices(*merge);
        }
        ImGui::Spacing();
        // One button with two meanings: without a merge it starts one, also as a retry after a
        // failure, whose text is cleared first; with a merge it applies the choices made.
        if (TransferButtons(kIconStageMerge, "Merge", downloading, result)) {
            if (!merge) {
                mergeFailure.clear();
                startMerge();
            } else {
                applyMerge();
            }
        }
        // TransferButtons() sets result on Cancel, which already closes the dialog; the running
        // download has to be stopped separately.
        if (downloading && result == Cancelled) merge->cancel();
        if (downloading) TransferSpinner();
        return true;
    }

    // Needed for its flags, which widen the dialog while conflicts are shown.
    PopupUploadProject& owner;
    const CloudServices& services;
    // Copied into every session, not moved, because a second upload after a merge needs it again.
    std::function<void()> saveAs;
    std::string name;
    std::string description;
    std::string failure; ///< why the project list did not come
    CloudProjectList list;
    // 0 while the dialog is open, then Cancelled, Confirmed or Failed.
    int result = 0;
    int state = TRANSFER_IDLE;
    Http::AsyncResponse listReply;
    std::unique_ptr<SyncUploadSessionImpl> session;
    std::optional<NewerVersion> newer;          ///< the version that refused the upload
    std::unique_ptr<ProjectMergeSession> merge; ///< the merge with it, once asked for
    std::string mergeFailure;
    std::string mergedParent;           ///< the merged project's other parent, once merged
    std::string merged;                 ///< whose version the project was merged with
    std::optional<std::string> preview; // what the upload leaves behind, said before it starts
};

PopupUploadProject::PopupUploadProject(const CloudServices& services, Callback callback,
                                       std::function<void()> saveAs)
    : mCallback(std::move(callback)),
      mInternal(std::make_unique<Internal>(*this, services, std::move(saveAs))) {}

// Defined where Internal is complete, as the unique_ptr needs to delete it.
PopupUploadProject::~PopupUploadProject() = default;

int PopupUploadProject::transferState() const { return mInternal->state; }
int PopupUploadProject::result() const { return mInternal->result; }
void PopupUploadProject::submit() { mInternal->submit(); }

// The framework's own buttons are switched off, so only the result set while drawing counts.
void PopupUploadProject::resolveButtons(int* result, bool, bool) { *result = mInternal->result; }

const char* PopupUploadProject::icon() { return kIconUpload; }

const char* PopupUploadProject::title() {
    Internal& in = *mInternal;
    // The progress counts exist only while a session runs; in the other states the title is plain.
    // mTitle is handed over as storage for the composed text, since a bare pointer is returned.
    if (in.state == TRANSFER_RUNNING && in.session) {
        return TransferTitle(mTitle, "Uploading project..", in.session->finishedCount(),
                             in.session->queueLength());
    }
    return Localize("Upload Project");
}

void PopupUploadProject::onClose(int result) {
    if (mCallback) mCallback(this, result);
}

void PopupUploadProject::onRender() {
    Internal& in = *mInternal;
    if (in.result != 0) return; // closing: the result is given
    in.prepare();
    in.pollList();
    // Nothing is drawn until the list has arrived, so the form never shows without its projects.
    if (in.state == TRANSFER_IDLE || in.state == TRANSFER_LIST_REQUESTED) return;
    // process() returns true once the session has ended; its state then tells success from
    // failure, and anything but SESSION_FINISHED counts as failed.
    if (in.state == TRANSFER_RUNNING && in.session && in.session->process()) {
        in.state = in.session->state() == SESSION_FINISHED ? TRANSFER_SUCCEEDED : TRANSFER_FAILED;
        // Refused over a newer version before any file was sent: the author is offered a merge.
        if (in.state == TRANSFER_FAILED) {
            if (std::optional<NewerVersion> newer = in.session->newerVersion()) {
                // The version is fetched before the session is destroyed. Setting TRANSFER_READY
                // skips the failure branch below, so a refusal leads to the merge offer and not to
                // a closed dialog.
                in.newer = std::move(newer);
                in.session.reset();
                in.state = TRANSFER_READY;
            }
        }
    }
    if (in.state == TRANSFER_SUCCEEDED) {
        in.result = Confirmed;
        PushNotification(kNotifySuccess, Localize("Successfully upload project"),
                         in.session ? in.session->snapshotId() : "");
        return;
    }
    if (in.state == TRANSFER_FAILED) {
        // The session is kept until here because its failure text is more precise than the list's;
        // if both are empty, a general message is shown.
        in.result = Failed;
        // Which files failed and why, when it came that far; else why the list did not come.
        std::string why = in.session ? in.session->failureText() : in.failure;
        PushNotification(kNotifyError, Localize("Failed to upload project"),
                         why.empty() ? std::string(Localize("Bad Request")) : why);
        return;
    }

    // Placed after the state checks, so a refusal found in this frame shows its merge offer at
    // once. While it returns true, the form below is not drawn.
    if (in.renderMerge()) return;
    if (!in.merged.empty()) {
        ImGui::TextWrapped("%s", (std::string(Localize("Merged with the version by")) + " " +
                                  in.merged + ". " + Localize("Submit uploads the merged project."))
                                         .c_str());
        ImGui::Spacing();
    }

    // Before it starts, the upload says which files it leaves behind and why (worked out once
    // the popup opens, not every frame).
    if (!in.preview && in.state != TRANSFER_RUNNING) {
        if (std::optional<TransferProject> current = OpenTransferProject(in.services)) {
            in.preview = current->manifest(TransferManifest::Files).describeLeftBehind();
        }
    }
    if (in.preview && !in.preview->empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.8f, 0.2f, 1.0f));
        ImGui::TextWrapped("%s", in.preview->c_str());
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }

    const bool running = in.state == TRANSFER_RUNNING;
    // The fields are locked but stay visible during the transfer. The block ends before the
    // buttons, which keeps Cancel usable.
    ImGui::BeginDisabled(running);
    // A negative index means a new project; it must be tested before it is used to index the list.
    const CloudProject* project = in.list.selectedProject >= 0
                                          ? &in.list.projects[std::size_t(in.list.selectedProject)]
                                          : nullptr;
    if (ImGui::BeginCombo(Localize("Project"), project ? project->name.c_str() : Localize("New"))) {
        // A Selectable also reports a click on the entry already chosen; the second test keeps
        // that from wiping a name typed for a new project.
        if (ImGui::Selectable(Localize("New"), in.list.selectedProject < 0) &&
            in.list.selectedProject >= 0) {
            in.list.selectedProject = -1;
            in.name.clear();
        }
        for (std::size_t i = 0; i < in.list.projects.size(); ++i) {
            // Projects may share a name, so the index keeps their IDs apart.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(in.list.projects[i].name.c_str(),
                                  int(i) == in.list.selectedProject) &&
                in.list.selectedProject != int(i)) {
                in.list.selectedProject = int(i);
                in.name = in.list.projects[i].name;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // The name can be edited only for a new project; an existing one keeps its own. Disabled
    // blocks nest in ImGui, so ending this one does not unlock the fields of a running upload.
    ImGui::BeginDisabled(in.list.selectedProject >= 0);
    ImGuiEx::InputText(Localize("Name"), &in.name);
    ImGui::EndDisabled();
    ImGuiEx::InputText(Localize("Description"), &in.description);
    ImGui::EndDisabled();
    // The value of running was taken before this call, so an upload started here shows its spinner
    // and locked fields from the next frame on.
    if (TransferButtons(kIconUpload, "Submit", running, in.result)) in.submit();
    // Cancel stops a running transfer at once; the dialog then closes with Cancelled.
    if (running && in.result == Cancelled && in.session) in.session->cancel();
    if (running) TransferSpinner();
}

PopupUploadProject* OpenUploadProjectPopup(PopupUploadProject::Callback callback,
                                           std::function<void()> saveAs) {
    // NoButtons, because onRender() draws "Submit" and Cancel itself and has to stop the session
    // on Cancel.
    return OpenConfirmBox<PopupUploadProject>(ConfirmBoxDelegatorBase::NoButtons, nullptr,
                                              GetCloudServices(), std::move(callback),
                                              std::move(saveAs));
}

} // namespace Tarn::Studio::IntegrationUI
