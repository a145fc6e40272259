#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>
#include <utility>

namespace Tarn::Studio::IntegrationUI {

/// A dialog with the title and icon its opener gives and a callback that gets the dialog and
/// the result whatever the result is.
template <typename Dialog> class TitledConfirmBox : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(Dialog&, int)>;

    TitledConfirmBox(std::string title, std::string icon, Callback callback)
        : mTitle(std::move(title)), mIcon(std::move(icon)), mCallback(std::move(callback)) {}

    void onClose(int result) override {
        if (mCallback) mCallback(static_cast<Dialog&>(*this), result);
    }
    const char* title() override { return mTitle.c_str(); }
    const char* icon() override { return mIcon.c_str(); }

private:
    std::string mTitle;
    std::string mIcon;
    Callback mCallback;
};

} // namespace Tarn::Studio::IntegrationUI
