/*
 * Holds a typed position with the title, icon and callback of its dialog; the callback receives
 * the box itself with an int, so that the receiver can read `translation` from it.
 */
#pragma once

#include "Tarn/Studio/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// A position typed as three numbers ("Jump To..").
class ConfirmBoxDelegatorTranslation : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(ConfirmBoxDelegatorTranslation&, int)>;

    ConfirmBoxDelegatorTranslation(std::string title, std::string icon, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    // Points into the box's own string and is valid only while the box exists.
    const char* title() override { return mTitle.c_str(); }
    const char* icon() override { return mIcon.c_str(); }

    double translation[3] = {0.0, 0.0, 0.0};

private:
    std::string mTitle;
    std::string mIcon;
    Callback mCallback;
};

} // namespace Tarn::Studio::IntegrationUI
