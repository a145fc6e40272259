#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <memory>
#include <string>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;

/**
 * The modal "Download Project" dialog: lists the server's projects and their snapshots and
 * downloads one snapshot into a chosen folder or over the current project, drawing its own
 * buttons and a spinner while the transfer runs. Its inner object owns the list request and the
 * download session; it closes with 1 (Cancel), 2 (downloaded) or 3 (failed).
 */
class PopupDownloadProject : public ConfirmBoxDelegatorBase {
public:
    /// Called on close with the result and the downloaded project file (UTF-8, empty without).
    using Callback =
            std::function<void(PopupDownloadProject*, int result, const std::string& path)>;

    PopupDownloadProject(const CloudServices& services, Callback callback);
    ~PopupDownloadProject() override;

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

/// Opens the dialog (one at a time) with a close callback.
PopupDownloadProject* OpenDownloadProjectPopup(PopupDownloadProject::Callback callback);

} // namespace Tarn::Studio::IntegrationUI
