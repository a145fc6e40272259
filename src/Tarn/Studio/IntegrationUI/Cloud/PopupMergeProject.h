#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace Tarn::Studio::IntegrationUI {

class ProjectMergeSession;

/**
 * The conflicts of a ready merge, as the Merge window shows them: one row per object that both
 * sides changed in ways that do not go together, with the fields that differ, my value and
 * theirs side by side and a choice "Mine" / "Theirs", and above them "All Mine" and "All
 * Theirs". Also drawn inside the upload dialog when an upload met a newer version.
 */
void DrawMergeChoices(ProjectMergeSession& session);

/**
 * The modal "Merge Project" dialog of File > Merge Project...: merges another copy of the open
 * project (a file on the disk) with it from the base both were made from, lists the conflicts
 * to settle and brings the merged project in as one undoable step on "Merge". Closes with
 * Cancelled, Confirmed (merged) or Failed; a failure says why in a notification.
 */
class PopupMergeProject : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupMergeProject*, int result)>;

    PopupMergeProject(std::filesystem::path otherFile, Callback callback);
    ~PopupMergeProject() override;

    void onRender() override;
    void onClose(int result) override;
    void resolveButtons(int* result, bool confirmPressed, bool cancelPressed) override;
    const char* title() override;
    const char* icon() override;

    int result() const { return mResult; }
    ProjectMergeSession* session() { return mSession.get(); }
    /// What the "Merge" button does.
    void merge();

private:
    std::filesystem::path mOtherFile;
    Callback mCallback;
    std::unique_ptr<ProjectMergeSession> mSession;
    int mResult = 0;
};

/// Opens the dialog over the open project with the other copy chosen.
PopupMergeProject* OpenMergeProjectPopup(std::filesystem::path otherFile,
                                         PopupMergeProject::Callback callback = {});

} // namespace Tarn::Studio::IntegrationUI
