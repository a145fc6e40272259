#pragma once

#include <cstdint>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// The notification levels; the toast kinds of the widget set.
enum NotificationLevel : std::int32_t {
    kNotifyDebug = 0,
    kNotifyInfo = 1,
    kNotifySuccess = 2,
    kNotifyWarning = 3,
    kNotifyError = 4,
};

/**
 * Gives each level its title (the localized word "Debug", "Info", "Success", "Warning",
 * "Error") and its icon glyph. Runs once during static initialisation; calling it again does
 * the same again.
 */
void InitializeNotificationStyles();

/// Shows a toast of the level when notifications are enabled and returns its id; otherwise
/// shows nothing and returns -1.
std::int32_t PushNotification(std::int32_t level, const std::string& title,
                              const std::string& body);

/// The process-wide switch (true at start; not saved).
bool NotificationsEnabled();
void SetNotificationsEnabled(bool enabled);

/// Draws the live toasts; once per frame from the modal layer.
void RenderNotifications();

/// The current language pack's text of a key; an empty key gives the empty text.
const char* LocalizeStudio(const char* key);

} // namespace Tarn::Studio::IntegrationUI
