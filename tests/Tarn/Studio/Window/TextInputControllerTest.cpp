#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Window/TextInputController.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

using Tarn::Studio::TextInputController;
using Tarn::Studio::Testing::HeadlessImGui;

namespace {

/// A window with one active text field, frame by frame, and the controller around each frame as
/// the window event handler drives it.
class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller.textInputSwitch = [this](bool on) { switches.push_back(on); };
        controller.reset();
        Frame(true);
        Frame(false);
    }
    void TearDown() override { controller.reset(); }

    /// Runs the controller's frame with the events, then one UI frame that draws the field.
    void Events(const std::vector<std::pair<const char*, bool>>& events) {
        controller.beginFrame();
        for (const auto& [text, committed] : events) controller.textEvent(text, committed);
        controller.endFrame();
        Frame(false);
    }

    void Frame(bool focus) {
        ImGui::NewFrame();
        ImGui::Begin("w");
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("field", text, sizeof text);
        ImGui::End();
        ImGui::EndFrame();
    }

    ImGuiInputTextState& Field() { return ImGui::GetCurrentContext()->InputTextState; }
    std::pair<int, int> Selection() { return {Field().Stb.select_start, Field().Stb.select_end}; }

    HeadlessImGui ui{ImVec2(800, 600)};
    TextInputController& controller = TextInputController::Get();
    std::vector<bool> switches;
    char text[64] = "ab";
};

} // namespace

TEST_F(TextInputTest, BindsTheActiveFieldAndStartsTextInput) {
    Events({});
    EXPECT_NE(controller.boundField, 0u);
    EXPECT_EQ(switches, std::vector<bool>{true});
}

TEST_F(TextInputTest, CompositionShowsAsSelectionAndCommitReplacesIt) {
    Events({});
    Field().Stb.cursor = Field().Stb.select_start = Field().Stb.select_end = 2;
    Events({{"\xE3\x85\x8E", false}}); // ㅎ
    EXPECT_STREQ(text, "ab\xE3\x85\x8E");
    EXPECT_EQ(Selection(), std::make_pair(2, 3));
    EXPECT_TRUE(controller.composing());
    Events({{"\xED\x95\x98", false}}); // 하 replaces ㅎ
    EXPECT_STREQ(text, "ab\xED\x95\x98");
    EXPECT_EQ(Selection(), std::make_pair(2, 3));
    // Several composition events in one frame: the last one is the composition.
    Events({{"\xED\x95\x9C", false}, {"\xED\x95\x9C\xE3\x84\xB1", false}}); // 한, 한ㄱ
    EXPECT_STREQ(text, "ab\xED\x95\x9C\xE3\x84\xB1");
    EXPECT_EQ(Selection(), std::make_pair(2, 4));
    // Commit one syllable and keep composing the next.
    Events({{"\xED\x95\x9C", true}, {"\xEA\xB8\x80", false}}); // 한 committed, 글 composing
    EXPECT_STREQ(text, "ab\xED\x95\x9C\xEA\xB8\x80");
    EXPECT_EQ(Selection(), std::make_pair(3, 4));
    // The final commit with an empty composition: inserted once, no selection left.
    Events({{"\xEA\xB8\x80", true}, {"", false}});
    EXPECT_STREQ(text, "ab\xED\x95\x9C\xEA\xB8\x80");
    EXPECT_EQ(Selection(), std::make_pair(4, 4));
    EXPECT_FALSE(controller.composing());
}

TEST_F(TextInputTest, ErasedCompositionDisappears) {
    Events({});
    Field().Stb.cursor = Field().Stb.select_start = Field().Stb.select_end = 1;
    Events({{"\xE3\x85\x8E", false}});
    EXPECT_STREQ(text, "a\xE3\x85\x8E"
                       "b");
    // Two empty composition events: the composition shown is deleted.
    Events({{"", false}, {"", false}});
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(Selection(), std::make_pair(1, 1));
    EXPECT_EQ(controller.boundField, 0u);
}

TEST_F(TextInputTest, FocusLossCollapsesTheCompositionAndStopsTextInput) {
    Events({});
    Events({{"x", false}});
    ASSERT_TRUE(controller.composing());
    switches.clear();
    controller.cancel();
    EXPECT_FALSE(Field().HasSelection());
    EXPECT_FALSE(controller.composing());
    EXPECT_EQ(switches, std::vector<bool>{false});
    // Focus again with the field still active: bound again and text input restarted.
    Events({});
    EXPECT_EQ(switches, (std::vector<bool>{false, true}));
}

TEST_F(TextInputTest, FilteredAndReadOnlyFields) {
    TextInputController::CompositionInput input;
    input.queue = {'1', 'x', '2'};
    input.start = input.end = 3;
    Events({});
    Field().Flags |= ImGuiInputTextFlags_CharsDecimal;
    Field().Stb.cursor = Field().Stb.select_start = Field().Stb.select_end = 0;
    TextInputController::ApplyToActiveField(input);
    Frame(false);
    EXPECT_STREQ(text, "12ab");
    Field().Flags |= ImGuiInputTextFlags_ReadOnly;
    TextInputController::ApplyToActiveField(input);
    Frame(false);
    EXPECT_STREQ(text, "12ab");
}

TEST(TextInputSegments, LongTextIsCutAtThirtyOneUnits) {
    TextInputController& controller = TextInputController::Get();
    controller.reset();
    controller.boundField = 7;
    controller.textEvent("0123456789012345678901234567890123456789", true);
    ASSERT_EQ(controller.segments.size(), 1u);
    EXPECT_EQ(controller.segments[0].count, 31);
    const auto input = controller.buildInput();
    EXPECT_EQ(input.queue.size(), 31u);
    EXPECT_EQ(input.start, 31);
    EXPECT_EQ(controller.boundField, 0u);
    controller.reset();
}

TEST(TextInputStringField, TypedTextGrowsTheStringBeyondItsFirstCapacity) {
    // The editor's string fields start with the string's own small capacity: committed text
    // typed into them must grow the string, never stop at that capacity.
    HeadlessImGui ui{ImVec2(800, 600)};
    TextInputController& controller = TextInputController::Get();
    controller.textInputSwitch = [](bool) {};
    controller.reset();
    std::string value;
    auto frame = [&](bool focus) {
        ImGui::NewFrame();
        ImGui::Begin("w");
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGuiEx::InputText("field", &value);
        ImGui::End();
        ImGui::EndFrame();
    };
    frame(true);
    frame(false);
    const std::string typed = "author@localhost.example.org:a long password";
    for (char c : typed) {
        const char one[2] = {c, 0};
        controller.beginFrame();
        controller.textEvent(one, true);
        controller.endFrame();
        frame(false);
    }
    frame(false);
    EXPECT_EQ(value, typed);
    controller.reset();
}
