// The shell's widget helpers: labels whose identity does not depend on the language, help
// texts and style scopes.
#include "Tarn/Studio/Widgets/ShellWidgets.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "HeadlessImGui.h"
#include "Tarn/Studio/Command/LanguageRegistry.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;

namespace {

TEST(ShellWidgets, WidgetIdsKeepTheirIdentityAndStayInTheBuffer) {
    // ImGui draws only what stands before ### and builds the id from ### onwards, so a translated
    // text leaves the widget's identity alone. The index is appended to the id, and -1 adds
    // nothing.
    EXPECT_STREQ(FormatWidgetId("Save", "menu.file.save", nullptr, -1), "Save###menu.file.save");
    EXPECT_STREQ(FormatWidgetId("Save", "menu.file.save", nullptr, 3), "Save###menu.file.save3");
    // Without an id the text serves as one. The prefix goes into the visible part only.
    EXPECT_STREQ(FormatWidgetId("Save", nullptr, "> ", -1), "> Save###Save");
    EXPECT_STREQ(FormatWidgetId("", "menu.empty", nullptr, -1), "##menu.empty");
    // A translation longer than the buffer is cut; the label stays a terminated text.
    LanguagePack& pack = LanguageRegistry::Get().Current();
    pack.LoadText("shell.test.long\t" + std::string(2000, 'x') + "\n");
    const char* label = FormatWidgetId("shell.test.long", "id", nullptr, 12);
    // With the terminator this makes 512 bytes.
    EXPECT_EQ(std::strlen(label), 511u);
    EXPECT_EQ(std::string(label, 5), "xxxxx");
}

TEST(ShellWidgets, HelpTextRows) {
    using Rows = std::vector<std::string_view>;
    // An empty line in the middle keeps its row, while a final line break adds none.
    EXPECT_EQ(HelpMarkerLines("one\n\nthree"), (Rows{"one", "", "three"}));
    EXPECT_EQ(HelpMarkerLines("one\n"), (Rows{"one"}));
    EXPECT_TRUE(HelpMarkerLines("").empty());
}

TEST(ShellWidgets, StyleScopePopsWhatItPushed) {
    Testing::HeadlessImGui imgui(ImVec2(800, 600));
    // Starting at half alpha shows that the push took effect: 1.0 is read back below, so the 4.0
    // passed in ends at full opacity.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 0.5f;
    ImGui::NewFrame();
    ImGuiStyleScope scope;
    scope.pop(); // nothing pushed: nothing popped
    // The inner call runs first and hands the scope on, so both pushes are counted in one place.
    ImGuiEx::PushFrameBgAlpha(ImGuiEx::PushWindowBgAlpha(scope, 4.0f), 0.25f);
    EXPECT_EQ(scope.styleColorCount, 2);
    EXPECT_FLOAT_EQ(ImGui::GetStyleColorVec4(ImGuiCol_WindowBg).w, 1.0f);
    // Taken while both colours are still pushed, so the pop must leave it two smaller.
    const std::size_t stack = ImGui::GetCurrentContext()->ColorStack.Size;
    scope.pop();
    EXPECT_EQ(scope.styleColorCount, 0);
    EXPECT_EQ(static_cast<std::size_t>(ImGui::GetCurrentContext()->ColorStack.Size), stack - 2);
    ImGui::EndFrame();
}

} // namespace
