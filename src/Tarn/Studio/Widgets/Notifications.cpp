/*
 * Puts a process-wide switch and localized default titles in front of the toast functions of
 * ImGuiEx. Titles and icons are handed to the toast styles during static initialisation, and
 * PushNotification reads a title back when its caller gives none.
 */
#include "Tarn/Studio/Widgets/Notifications.h"

#include <atomic>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

struct LevelStyle {
    const char* word;
    const char* icon; // UTF-8 of the icon font's private-use glyph
};

// Indexed by level, so the order has to follow NotificationLevel. Being constexpr, the table is
// ready before the initialiser below runs.
constexpr LevelStyle kLevelStyles[] = {
        {"Debug", kIconDebug},     {"Info", kIconInfo},   {"Success", kIconSuccess},
        {"Warning", kIconWarning}, {"Error", kIconError},
};

std::atomic<bool>& Enabled() {
    static std::atomic<bool> enabled{true};
    return enabled;
}

const bool kStylesInitialized = [] {
    InitializeNotificationStyles();
    return true;
}();

} // namespace

void InitializeNotificationStyles() {
    for (std::int32_t level = 0; level < 5; ++level) {
        ImGuiEx::SetToastTitle(level, LocalizeStudio(kLevelStyles[level].word));
        ImGuiEx::SetToastIcon(level, kLevelStyles[level].icon);
    }
}

std::int32_t PushNotification(std::int32_t level, const std::string& title,
                              const std::string& body) {
    if (!Enabled().load()) {
        return -1;
    }
    // An empty title shows the level's own word.
    const std::string& shown =
            title.empty() ? ImGuiEx::ToastStyles()[level < 0 || level > 4 ? 1 : level].title
                          : title;
    // A level outside 0 to 4 borrows the Info title above (level 7 reads entry 1), yet ShowToast
    // still receives the level unchanged.
    return static_cast<std::int32_t>(ImGuiEx::ShowToast(level, shown.c_str(), body.c_str()));
}

bool NotificationsEnabled() { return Enabled().load(); }

void SetNotificationsEnabled(bool enabled) { Enabled().store(enabled); }

void RenderNotifications() { ImGuiEx::RenderToasts(); }

const char* LocalizeStudio(const char* key) {
    if (key == nullptr || *key == '\0') {
        return "";
    }
    return Localize(key);
}

} // namespace Tarn::Studio::IntegrationUI
