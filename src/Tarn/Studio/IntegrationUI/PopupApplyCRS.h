#pragma once

#include "Tarn/Studio/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// After a change of the project's coordinate reference system: convert the existing
/// coordinates to it, or keep their positions.
class PopupApplyCRS : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupApplyCRS&, int)>;

    PopupApplyCRS(std::string title, std::string icon, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    const char* title() override { return mTitle.c_str(); }
    const char* icon() override { return mIcon.c_str(); }

    bool convert = true;

private:
    std::string mTitle;
    std::string mIcon;
    Callback mCallback;
};

} // namespace Tarn::Studio::IntegrationUI
