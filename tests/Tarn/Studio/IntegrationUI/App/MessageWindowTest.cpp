#include "Studio/Widgets/HeadlessImGui.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(MessageLineStyle, LevelPrefixesPickIconColourAndText) {
    struct Case {
        const char* line;
        const char* icon;
        bool warning;
        bool failure;
        const char* text;
    };
    const Case cases[] = {
            {"D/debug", kIconDebug, false, false, "debug"},
            {"V/verbose", kIconDebug, false, false, "verbose"},
            {"I/info", kIconInfo, false, false, "info"},
            {"W/careful", kIconWarning, true, false, "careful"},
            {"F/broken", kIconError, false, true, "broken"},
            {"X/other", "", false, false, "X/other"},
            {"plain line", kIconDebug, false, false, "plain line"},
            {"", kIconDebug, false, false, ""},
    };
    for (const Case& c : cases) {
        const MessageLineStyle style = StyleMessageLine(c.line);
        EXPECT_STREQ(style.icon, c.icon) << c.line;
        EXPECT_EQ(style.warning, c.warning) << c.line;
        EXPECT_EQ(style.failure, c.failure) << c.line;
        EXPECT_EQ(style.text, c.text) << c.line;
    }
}

class MessageWindow : public ::testing::Test {
protected:
    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Message", nullptr, ImGuiWindowFlags_NoSavedSettings);
        board.render();
        ImGui::End();
        ImGui::Render();
    }
    Studio::Testing::HeadlessImGui imgui{ImVec2(1280, 800)};
    MessageBoard board;
};

TEST_F(MessageWindow, FilterTermsSelectLinesAndExcludeDebug) {
    board.append("D/loading", true);
    board.append("I/project opened", true);
    board.append("W/missing texture", true);
    board.append("D/done", true);
    frame();
    EXPECT_EQ(board.drawnLines(), 4u);
    struct Case {
        const char* filter;
        std::size_t lines;
    };
    for (Case c : {Case{"-D/", 2}, Case{"texture", 1}, Case{"D/", 2}, Case{"project,texture", 2},
                   Case{"", 4}}) {
        ImGuiTextFilter& filter = board.filter();
        std::snprintf(filter.InputBuf, sizeof filter.InputBuf, "%s", c.filter);
        filter.Build();
        frame();
        EXPECT_EQ(board.drawnLines(), c.lines) << c.filter;
    }
}

TEST_F(MessageWindow, ManyLinesDrawOnlyTheVisibleOnesAndFollowTheEnd) {
    std::string chunk;
    for (int i = 0; i < 100000; ++i) chunk += "I/line " + std::to_string(i) + "\n";
    board.append(chunk, true);
    ASSERT_EQ(board.lineCount(), 100000u);
    frame();
    frame();
    const std::size_t visible = static_cast<std::size_t>(400 / ImGui::GetFrameHeight()) + 4;
    EXPECT_LE(board.drawnLines(), visible);
    EXPECT_GT(board.drawnLines(), 0u);
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string(window->Name).find("##scroll") != std::string::npos) child = window;
    }
    ASSERT_NE(child, nullptr);
    EXPECT_GT(child->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(child->Scroll.y, child->ScrollMax.y); // kept at the end

    // Scrolled up: no longer followed.
    child->Scroll.y = 0.0f;
    child->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX); // drop the pending follow of the last frame
    board.append("I/new line", true);
    frame();
    frame();
    EXPECT_FLOAT_EQ(child->Scroll.y, 0.0f);

    // Back at the bottom: followed again.
    child->Scroll.y = child->ScrollMax.y;
    frame();
    board.append("I/another line", true);
    frame();
    frame();
    EXPECT_FLOAT_EQ(child->Scroll.y, child->ScrollMax.y);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
