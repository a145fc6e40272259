#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

/**
 * "Open Source Software Notice": the built-in notice of the open source components the editor
 * ships with and their licences, in a scrolling region. Confirm only closes it.
 */
class PopupOpenSource : public ConfirmBoxDelegatorBase {
public:
    PopupOpenSource(std::string title, std::string icon)
        : mTitle(std::move(title)), mIcon(std::move(icon)) {}

    void onRender() override;
    const char* title() override { return mTitle.c_str(); }
    const char* icon() override { return mIcon.c_str(); }

    /// The built-in notice text (UTF-8).
    static std::string_view NoticeText();

private:
    std::string mTitle;
    std::string mIcon;
};

} // namespace Tarn::Studio::IntegrationUI
