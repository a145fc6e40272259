/*
 * Checks how board lines are styled, filtered and drawn, in Dear ImGui frames that the tests run
 * themselves. Appended text becomes lines, the filter picks the matching ones, and render() draws
 * those in view, which drawnLines() counts after a frame. Dear ImGui derives the scroll range from
 * the content size of the frame before, so the scroll tests run two frames after an append before
 * they look at positions.
 */
#include "Studio/Widgets/HeadlessImGui.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"
#include "Tarn/Studio/Widgets/FilterField.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>
#include <vector>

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
    // A known letter and its slash are cut from the text, while an unknown one, as in "X/other",
    // stays in it and gets no icon. Lines without a prefix, the empty one included, take the debug
    // icon.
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

// The context is declared before the board, so it exists when the board is made and is destroyed
// after it.
class MessageWindow : public ::testing::Test {
protected:
    // Runs one whole Dear ImGui frame. Position and size are set on every call, so the visible
    // height, and with it the number of lines that fit, stays the same from frame to frame.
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
    // Commas separate terms and one match is enough: "project,texture" takes the I/ and the W/
    // line. A leading minus excludes, so "-D/" leaves the 2 lines that are not debug ones, and an
    // empty filter passes all 4.
    for (Case c : {Case{"-D/", 2}, Case{"texture", 1}, Case{"D/", 2}, Case{"project,texture", 2},
                   Case{"", 4}}) {
        ImGuiTextFilter& filter = board.filter();
        // Text put into InputBuf has no effect until Build() splits it into terms.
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
    // An upper bound, not an exact count: 400 is the window height set by frame(), and 4 more
    // lines are allowed on top.
    const std::size_t visible = static_cast<std::size_t>(400 / ImGui::GetFrameHeight()) + 4;
    EXPECT_LE(board.drawnLines(), visible);
    EXPECT_GT(board.drawnLines(), 0u);
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        // Dear ImGui builds a child window's full name from its parent's name, its own and an id,
        // so only a part of it can be searched for.
        if (std::string(window->Name).find("##scroll") != std::string::npos) child = window;
    }
    ASSERT_NE(child, nullptr);
    EXPECT_GT(child->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(child->Scroll.y, child->ScrollMax.y); // kept at the end

    // Scrolled up: no longer followed.
    child->Scroll.y = 0.0f;
    // FLT_MAX stands for "no scroll request" in Dear ImGui. A request still waiting here would
    // override the 0 set above when the child next begins.
    child->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX); // drop the pending follow of the last frame
    board.append("I/new line", true);
    frame();
    frame();
    EXPECT_FLOAT_EQ(child->Scroll.y, 0.0f);

    // Back at the bottom: followed again.
    child->Scroll.y = child->ScrollMax.y;
    // Lets the board see that it is at the bottom before the next line makes the content longer.
    frame();
    board.append("I/another line", true);
    frame();
    frame();
    EXPECT_FLOAT_EQ(child->Scroll.y, child->ScrollMax.y);
}

void SetFilter(MessageBoard& board, const char* text) { SetFilterText(board.filter(), text); }

// One GeoJSON import that skips many features, then the filter "skipped": every line passes,
// and only those in view are drawn (drawn whole they overflowed the draw list's 16-bit indices).
TEST_F(MessageWindow, AFilterPassingManyLinesDrawsOnlyTheVisibleOnes) {
    std::string chunk;
    for (int i = 0; i < 100000; ++i) chunk += "W/feature " + std::to_string(i) + " skipped\n";
    board.append(chunk, true);
    SetFilter(board, "skipped");
    frame();
    frame();
    EXPECT_EQ(board.matchingLines().size(), 100000u);
    const std::size_t visible = static_cast<std::size_t>(400 / ImGui::GetFrameHeight()) + 4;
    EXPECT_LE(board.drawnLines(), visible);
    EXPECT_GT(board.drawnLines(), 0u);
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active) {
            EXPECT_LT(window->DrawList->VtxBuffer.Size, 65536) << window->Name;
        }
    }
}

// The matching lines follow the board: new lines, a last line lengthened by an append without a
// newline, another filter and a cleared board.
TEST_F(MessageWindow, MatchingLinesFollowAppendsFilterChangesAndClearing) {
    using Lines = std::vector<std::size_t>;
    board.append("I/opened a.tsproj\n", false);
    board.append("W/skipped feature 1\n", false);
    SetFilter(board, "skipped");
    EXPECT_EQ(board.matchingLines(), (Lines{1}));

    struct Step {
        const char* append; // appended as it stands (nullptr: none)
        const char* filter; // set before looking (nullptr: kept)
        bool clear;
        Lines expected;
    };
    const Step steps[] = {
            {"I/saved\nW/skipped feature 2\n", nullptr, false, {1, 3}},
            {"W/partly ", nullptr, false, {1, 3}},  // an open last line, no match yet
            {"skipped", nullptr, false, {1, 3, 4}}, // the same line, lengthened: a match
            {" and more\nI/plain", nullptr, false, {1, 3, 4}},
            {nullptr, "opened,plain", false, {0, 5}}, // another filter: looked for anew
            {" skipped\n", nullptr, false, {0, 5}},
            {nullptr, "skipped", false, {1, 3, 4, 5}},
            {nullptr, nullptr, true, {}}, // cleared
            {"W/skipped again\n", nullptr, false, {0}},
    };
    for (const Step& step : steps) {
        if (step.clear) board.clear();
        if (step.append != nullptr) board.append(step.append, false);
        if (step.filter != nullptr) SetFilter(board, step.filter);
        // Asked before frame(), so the query itself has to bring the list up to date and cannot
        // rely on render() having run.
        EXPECT_EQ(board.matchingLines(), step.expected)
                << (step.append ? step.append : "") << " / " << (step.filter ? step.filter : "");
        frame();
        // The board is short enough for every match to be in view, so the drawn and the matching
        // counts agree.
        EXPECT_EQ(board.drawnLines(), step.expected.size());
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
