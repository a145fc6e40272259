/*
 * Draws the conflict table of a merge and runs the dialog that merges another copy of the open
 * project into it. The constructor only stores its arguments; the first onRender() opens the
 * project and starts the session, and each later frame calls process() and redraws the choices.
 * Choices go straight into the session, which merge() applies once its stage is Ready. Each
 * outcome ends as a non-zero mResult, which resolveButtons() hands to the dialog framework.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/PopupMergeProject.h"

#include "Tarn/Studio/IntegrationUI/Cloud/ProjectMergeSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/Widgets/Notifications.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// A field's value for the table: its JSON text, cut to one short line.
std::string ValueText(const nlohmann::json& object, const std::string& field) {
    // A null object stands for the side that deleted it, so each of its fields reads "(deleted)";
    // a field that the object lacks reads "-". The contains() test must come before the lookup,
    // because the const operator[] of the JSON library requires an existing key.
    if (object.is_null()) return Localize("(deleted)");
    if (!object.is_object() || !object.contains(field)) return "-";
    std::string text = object[field].dump();
    constexpr std::size_t kLength = 48;
    // Counted in bytes, with the dots inside the limit: a text of 60 becomes its first 45 plus
    // "...", 48 in all, while one of exactly 48 stays whole.
    if (text.size() > kLength) text = text.substr(0, kLength - 3) + "...";
    return text;
}

} // namespace

// Draws into the current ImGui window and keeps no state of its own: what is chosen lives in the
// session, so the Merge dialog and the upload dialog can share this function.
void DrawMergeChoices(ProjectMergeSession& session) {
    const std::vector<MergeConflict>& conflicts = session.conflicts();
    if (conflicts.empty()) {
        ImGui::TextUnformatted(Localize("Both versions merge without a conflict."));
        return;
    }
    const std::string said =
            conflicts.size() == 1
                    ? std::string(Localize("1 object was changed on both sides. Choose which "
                                           "version it keeps."))
                    : std::to_string(conflicts.size()) + " " +
                              Localize("objects were changed on both sides. Choose which "
                                       "version each keeps.");
    ImGui::TextWrapped("%s", said.c_str());
    if (ImGui::Button(Localize("All Mine"))) session.chooseAll(MergeChoice::Mine);
    ImGui::SameLine();
    if (ImGui::Button(Localize("All Theirs"))) session.chooseAll(MergeChoice::Theirs);
    const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg |
                                  ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp;
    const float height = ImGui::GetTextLineHeightWithSpacing() * 12.0f;
    const float width = ImGui::GetContentRegionAvail().x;
    // EndTable() may only be called when BeginTable() returned true, hence the early return. The
    // fixed height of 12 text lines gives ScrollY its limit, so longer lists scroll inside the
    // table and the buttons below keep their place.
    if (!ImGui::BeginTable("merge.conflicts", 4, flags, ImVec2(width, height))) return;
    ImGui::TableSetupColumn(Localize("Object"));
    ImGui::TableSetupColumn(Localize("Field"));
    ImGui::TableSetupColumn(Localize("Mine"));
    ImGui::TableSetupColumn(Localize("Theirs"));
    ImGui::TableHeadersRow();
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        const MergeConflict& conflict = conflicts[i];
        // The labels "Mine" and "Theirs" repeat for every conflict; without the index in the ID
        // stack, ImGui would take them for the same widget.
        ImGui::PushID(int(i));
        // Read once per object, so both radio buttons of a frame show the same state; a click
        // shows in the next frame.
        const MergeChoice choice = session.choice(conflict.uuid);
        std::vector<std::string> fields = conflict.fields;
        // A conflict without fields still needs one row, or its radio buttons would not be drawn
        // and it could not be settled on its own. When one side deleted the object, the
        // placeholder makes the Field column say so.
        if (fields.empty())
            fields.push_back(conflict.kind == MergeConflict::Kind::DeleteChange
                                     ? std::string(Localize("(deleted)"))
                                     : std::string());
        for (std::size_t f = 0; f < fields.size(); ++f) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // Name, type and radio buttons come only with the first field, since a choice holds
            // for the whole object by its uuid: three differing fields give three rows but one
            // pair of buttons.
            if (f == 0) {
                ImGui::TextUnformatted(
                        (conflict.name.empty() ? conflict.uuid : conflict.name).c_str());
                ImGui::TextDisabled("%s", conflict.type.c_str());
            }
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(fields[f].c_str());
            ImGui::TableSetColumnIndex(2);
            ImGui::PushID(int(f));
            if (f == 0 && ImGui::RadioButton(Localize("Mine"), choice == MergeChoice::Mine)) {
                session.choose(conflict.uuid, MergeChoice::Mine);
            }
            // The "%s" keeps percent signs in project data from being read as format directives.
            ImGui::TextWrapped("%s", ValueText(conflict.mine, fields[f]).c_str());
            ImGui::TableSetColumnIndex(3);
            if (f == 0 && ImGui::RadioButton(Localize("Theirs"), choice == MergeChoice::Theirs)) {
                session.choose(conflict.uuid, MergeChoice::Theirs);
            }
            ImGui::TextWrapped("%s", ValueText(conflict.theirs, fields[f]).c_str());
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

PopupMergeProject::PopupMergeProject(std::filesystem::path otherFile, Callback callback)
    : mOtherFile(std::move(otherFile)), mCallback(std::move(callback)) {}

// Defined here because the header only forward-declares ProjectMergeSession, and the unique_ptr
// needs the complete type to delete it.
PopupMergeProject::~PopupMergeProject() = default;

const char* PopupMergeProject::title() { return Localize("Merge Project"); }

const char* PopupMergeProject::icon() { return kIconStageMerge; }

// The pressed flags are ignored because the dialog draws its own buttons; the result stays 0 until
// mResult is set.
void PopupMergeProject::resolveButtons(int* result, bool, bool) { *result = mResult; }

void PopupMergeProject::onClose(int result) {
    // The callback is optional, and calling an empty std::function would throw.
    if (mCallback) mCallback(this, result);
}

// Does nothing until the session is Ready, so a call before the first frame or during an
// unfinished merge is harmless. Afterwards the dialog is over either way: a failed apply() is not
// retried but ends as Failed.
void PopupMergeProject::merge() {
    if (!mSession || mSession->stage() != ProjectMergeSession::Stage::Ready) return;
    if (mSession->apply()) {
        mResult = Confirmed;
        PushNotification(kNotifySuccess, Localize("Merge Project"), mOtherFile.filename().string());
    } else {
        mResult = Failed;
        PushNotification(kNotifyError, Localize("Cannot Merge Project"), mSession->failure());
    }
}

void PopupMergeProject::onRender() {
    // Once a result is set, later frames must not run the session again or repeat a notification.
    if (mResult != 0) return;
    if (!mSession) {
        // Without an open project there is nothing to merge into, so the dialog ends as Cancelled,
        // with no notification.
        std::optional<TransferProject> current = OpenTransferProject(GetCloudServices());
        if (!current) {
            mResult = Cancelled;
            return;
        }
        mSession = std::make_unique<ProjectMergeSession>(std::move(*current), mOtherFile);
        // The view shows the objects in conflict selected while the author chooses.
        if (mSession->start()) mSession->selectConflicts();
    }
    mSession->process();
    // Checked right after process() and before drawing, so the choices of a failed session are not
    // shown.
    if (mSession->stage() == ProjectMergeSession::Stage::Failed) {
        mResult = Failed;
        PushNotification(kNotifyError, Localize("Cannot Merge Project"), mSession->failure());
        return;
    }
    ImGui::TextUnformatted(mOtherFile.filename().string().c_str());
    ImGui::Spacing();
    DrawMergeChoices(*mSession);
    ImGui::Spacing();
    // The button can be clicked while the merge is not Ready yet; merge() checks the stage itself.
    if (TransferButtons(kIconStageMerge, "Merge", false, mResult)) merge();
}

PopupMergeProject* OpenMergeProjectPopup(std::filesystem::path otherFile,
                                         PopupMergeProject::Callback callback) {
    // A box still registered would be reopened with its old session and file; removing it first
    // makes the new one take this otherFile.
    ConfirmBoxes::Remove(ConfirmBoxId<PopupMergeProject>());
    // Wide: mine and theirs side by side, each readable.
    return OpenConfirmBox<PopupMergeProject>(ConfirmBoxDelegatorBase::NoButtons |
                                                     ConfirmBoxDelegatorBase::Wide,
                                             nullptr, std::move(otherFile), std::move(callback));
}

} // namespace Tarn::Studio::IntegrationUI
