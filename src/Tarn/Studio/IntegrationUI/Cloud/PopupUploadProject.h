#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <memory>
#include <string>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;

/**
 * The modal "Upload Project" dialog: lists the server's projects, takes a name and a
 * description, and uploads the current project as a new snapshot of the chosen project (or as a
 * new project). Its inner object owns the list request and the upload session; it closes with
 * 1 (Cancel), 2 (uploaded) or 3 (failed).
 */
class PopupUploadProject : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupUploadProject*, int result)>;

    /// saveAs runs when the project has no file to save the server's ids into.
    PopupUploadProject(const CloudServices& services, Callback callback,
                       std::function<void()> saveAs);
    ~PopupUploadProject() override;

    void onRender() override;
    void onClose(int result) override;
    void resolveButtons(int* result, bool confirmPressed, bool cancelPressed) override;
    const char* title() override;
    const char* icon() override;

    /// The state of the list and the transfer (a TransferState) and the dialog's result so far.
    int transferState() const;
    int result() const;
    /// What the action button does (also for tests that drive the dialog without a pointer).
    void submit();

    struct Internal;
    Internal& internal() { return *mInternal; }

private:
    Callback mCallback;
    std::unique_ptr<Internal> mInternal; // owned
    std::string mTitle;
};

PopupUploadProject* OpenUploadProjectPopup(PopupUploadProject::Callback callback,
                                           std::function<void()> saveAs);

} // namespace Tarn::Studio::IntegrationUI
