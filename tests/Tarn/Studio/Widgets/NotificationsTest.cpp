/*
 * Checks toast notifications through ImGuiEx's style table and toast list: first the title and
 * icon of each level, then the ids and the effect of the off switch. The second test counts from
 * the first id it gets and the list size it finds, and it leaves notifications switched on.
 */
#include <gtest/gtest.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Widgets/Notifications.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(NotificationsTest, LevelsHaveTheirTitlesAndIcons) {
    // The rows stand in level order, because the loop index picks both the row here and the entry
    // of ToastStyles().
    const struct {
        const char* title;
        const char* icon;
    } levels[] = {{"Debug", kIconDebug},
                  {"Info", kIconInfo},
                  {"Success", kIconSuccess},
                  {"Warning", kIconWarning},
                  {"Error", kIconError}};
    for (int level = 0; level < 5; ++level) {
        EXPECT_EQ(ImGuiEx::ToastStyles()[level].title, levels[level].title);
        EXPECT_EQ(ImGuiEx::ToastStyles()[level].icon, levels[level].icon);
    }
}

TEST(NotificationsTest, SwitchedOffShowsNothingAndBringsNothingBack) {
    ASSERT_TRUE(NotificationsEnabled());
    const std::int32_t first = PushNotification(kNotifyError, "Upload", "failed");
    EXPECT_GT(first, 0);
    EXPECT_EQ(PushNotification(kNotifyError, "Upload", "failed again"), first + 1);
    const std::size_t live = ImGuiEx::ToastList().size();
    EXPECT_EQ(ImGuiEx::ToastList().back().title, "Upload");
    EXPECT_EQ(ImGuiEx::ToastList().back().text, "failed again");

    SetNotificationsEnabled(false);
    // A refused toast gets -1 and uses up no id: the two shown ones took first and first + 1, so
    // the warning below gets first + 2.
    EXPECT_EQ(PushNotification(kNotifySuccess, "Saved", "a.tsproj"), -1);
    EXPECT_EQ(ImGuiEx::ToastList().size(), live);
    SetNotificationsEnabled(true);
    EXPECT_EQ(ImGuiEx::ToastList().size(), live);
    // An empty title takes the level's own; ids go on from the last shown toast.
    EXPECT_EQ(PushNotification(kNotifyWarning, "", "low disk"), first + 2);
    EXPECT_EQ(ImGuiEx::ToastList().back().title, "Warning");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
