#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <string>
#include <string_view>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * "Open Source Software Notice": the built-in notice of the open source components the editor
 * ships with and their licences, in a scrolling region, its lines wrapped at the region's
 * width. Confirm only closes it.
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
    /// The text cut into lines no wider than `width` in the current font: a line feed always
    /// ends a line, lines break between words, and a word wider than `width` is cut. Views into
    /// `text`.
    static std::vector<std::string_view> WrapLines(std::string_view text, float width);

private:
    std::string mTitle;
    std::string mIcon;
    std::vector<std::string_view> mLines; // the notice, wrapped at mWrapWidth
    float mWrapWidth = -1.0f;
    float mFontSize = 0.0f;
};

} // namespace Tarn::Studio::IntegrationUI
