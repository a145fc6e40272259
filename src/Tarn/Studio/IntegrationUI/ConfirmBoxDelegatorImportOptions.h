/*
 * Holds what an import dialog needs: its title and icon, the chosen merge mode and a callback that
 * receives the box itself with an int, so that the receiver can read `mode` from the box.
 */
#pragma once

#include "Tarn/Studio/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// How an imported project merges into the current one: append (1) or upsert (2).
class ConfirmBoxDelegatorImportOptions : public ConfirmBoxDelegatorBase {
public:
    enum Mode : int { Append = 1, Upsert = 2 };
    using Callback = std::function<void(ConfirmBoxDelegatorImportOptions&, int)>;

    ConfirmBoxDelegatorImportOptions(std::string title, std::string icon, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    // Points into the box's own string and is valid only while the box exists.
    const char* title() override { return mTitle.c_str(); }
    const char* icon() override { return mIcon.c_str(); }

    int mode = Append;

private:
    std::string mTitle;
    std::string mIcon;
    Callback mCallback;
};

} // namespace Tarn::Studio::IntegrationUI
