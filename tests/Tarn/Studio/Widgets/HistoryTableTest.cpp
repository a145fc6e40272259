/*
 * Checks the history table against a real command manager: which rows it greys or selects, what a
 * click queues, and how a row's text is cut. The fixture fills the history with three commands,
 * draws the table in a window that covers the display, and turns vertex colours and heights back
 * into row numbers. A click only leaves a request in the manager's pending list; the test inspects
 * it there before Flush carries it out. The row formatter is tested alone, without a context.
 */
#include "Tarn/Studio/Widgets/HistoryTable.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"

#include "HeadlessImGui.h"
#include "Studio/Command/TestCommands.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace Tarn::Studio {
namespace {

using Testing::Journal;
using Testing::RecordingCommand;

// A Dear ImGui context with no platform window: frames are driven by hand and read back from
// the draw data.
class HistoryTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImGuiIO& io = ImGui::GetIO();
        // Dear ImGui reads this position as no mouse at all, so no row is drawn in a hover colour,
        // which the colour search would miss.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        for (int i = 0; i < 3; ++i) {
            manager.Push<RecordingCommand>(CommandAction::Applied, &journal,
                                           "entry" + std::to_string(i));
        }
        // Pushed commands wait in the pending list; the flush empties it, so the click test can
        // expect exactly its own request there.
        manager.Flush();
    }

    const ImDrawData* Frame() {
        ImGui::NewFrame();
        // The window starts at the display's corner, so the row positions computed below are
        // screen positions, the same as those of the mouse and the vertices.
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("History", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        table.render();
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData();
    }

    // Rows are 32 high with the style's item spacing between them, from the window padding.
    float RowTop(int row) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        return style.WindowPadding.y + row * (32.0f + style.ItemSpacing.y);
    }
    // The inverse of RowTop, with the border between two rows in the middle of their gap. With a
    // padding of 8 and a spacing of 4, row 0 covers 8 to 40 and row 1 starts at 44: y 40 gives 34
    // / 36, row 0, and y 44 gives 38 / 36, row 1.
    int RowAt(float y) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        return static_cast<int>(
                std::floor((y - style.WindowPadding.y + style.ItemSpacing.y * 0.5f) /
                           (32.0f + style.ItemSpacing.y)));
    }

    /// The rows that have vertices of the colour; for quads, the row of the quad's centre.
    std::set<int> RowsWithColour(const ImDrawData* data, ImU32 colour,
                                 bool byCentre = false) const {
        std::set<int> rows;
        float minY = FLT_MAX;
        float maxY = -FLT_MAX;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawVert& v : list->VtxBuffer) {
                if (v.col != colour) {
                    continue;
                }
                if (byCentre) {
                    minY = std::min(minY, v.pos.y);
                    maxY = std::max(maxY, v.pos.y);
                } else {
                    rows.insert(RowAt(v.pos.y));
                }
            }
        }
        // The extremes are pooled over all vertices of the colour, so this mode suits a colour
        // used by one quad; two quads would give a row between them. With no vertex found, minY
        // stays above maxY and the set stays empty.
        if (byCentre && minY <= maxY) {
            rows.insert(RowAt((minY + maxY) * 0.5f));
        }
        return rows;
    }

    void Click(int row) {
        ImGuiIO& io = ImGui::GetIO();
        // Half the row height of 32 puts the pointer on the row's middle.
        io.MousePos = ImVec2(100.0f, RowTop(row) + 16.0f);
        Frame();
        Frame(); // a new window becomes hoverable after a frame or two
        // Press and release need a frame each, because Dear ImGui finds clicks by comparing the
        // button with its state in the frame before.
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    Testing::HeadlessImGui imgui{ImVec2(480.0f, 640.0f)};
    Journal journal; // outlives the pool, whose sweep runs the commands' destructors
    CommandPool pool;
    CommandManager manager{pool, 32};
    // Declared after the manager because it is given pointers to the manager and its history;
    // members are destroyed in reverse order, so the table goes first.
    HistoryTable table{&manager.History(), &manager};
};

TEST_F(HistoryTableTest, CurrentRowIsSelectedAndUndoneRowsAreDisabled) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImU32 text = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]);
    const ImU32 disabled = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_TextDisabled]);
    const ImU32 header = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Header]);

    struct Case {
        std::int32_t current;
        std::set<int> normal;
        std::set<int> greyed;
        std::set<int> selected;
    };
    // Rows up to the current index are applied and drawn normally, later ones are greyed. Index -1
    // means that nothing is applied, so all three rows are grey and none is selected.
    const Case cases[] = {
            {2, {0, 1, 2}, {}, {2}},
            {0, {0}, {1, 2}, {0}},
            {-1, {}, {0, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        manager.History().SetCurrentIndex(c.current);
        const ImDrawData* data = Frame();
        EXPECT_EQ(RowsWithColour(data, text), c.normal);
        EXPECT_EQ(RowsWithColour(data, disabled), c.greyed);
        EXPECT_EQ(RowsWithColour(data, header, true), c.selected);
    }
}

TEST_F(HistoryTableTest, ClickQueuesTheRequestThatReachesTheRow) {
    struct Case {
        const char* what;
        std::int32_t current;
        int row;
        bool queued;
        std::int32_t after;
    };
    const Case cases[] = {
            {"applied row: undo down to it", 2, 0, true, 0},
            {"undone row: redo up to it", 0, 2, true, 2},
            {"current row: nothing", 1, 1, false, 1},
            {"row 0 cannot reach -1", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager.History().SetCurrentIndex(c.current);
        Click(c.row);
        ASSERT_EQ(manager.Pending().size(), c.queued ? 1u : 0u);
        if (c.queued) {
            CommandBase* request = manager.Pending()[0].command;
            // Undo and redo requests are both pushed as commands to execute, so the action is Redo
            // in either direction; the type of the command tells which way it goes.
            EXPECT_EQ(manager.Pending()[0].action, CommandAction::Redo);
            if (c.row < c.current) {
                auto* undo = dynamic_cast<CommandUndo*>(request);
                ASSERT_NE(undo, nullptr);
                EXPECT_EQ(undo->Target(), c.row);
            } else {
                auto* redo = dynamic_cast<CommandRedo*>(request);
                ASSERT_NE(redo, nullptr);
                EXPECT_EQ(redo->Target(), c.row);
            }
        }
        // Carries the request out and leaves the pending list empty for the next case.
        manager.Flush();
        EXPECT_EQ(manager.History().CurrentIndex(), c.after);
    }
}

TEST_F(HistoryTableTest, EmptyHistoryDrawsNoRows) {
    manager.Reset();
    const ImDrawData* data = Frame();
    const ImU32 text = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Text]);
    EXPECT_TRUE(RowsWithColour(data, text).empty());
}

TEST(HistoryTableRow, FormatsIconAndNameAndCutsLongTextsWhole) {
    const std::string longName(200, 'n');
    std::string accented;
    for (int i = 0; i < 100; ++i) {
        accented += "\xC3\xA9"; // U+00E9, two bytes
    }
    struct Case {
        const char* what;
        const char* icon;
        std::string name;
        std::string expected;
    };
    // The cut rows are 127 bytes long, which leaves one for the terminator: a prefix of 5 and 122
    // letters, or a prefix of 4 and 122 bytes of accented text, where the 123rd byte would be half
    // a character.
    const Case cases[] = {
            {"icon and name", kIconAdd, "Item - Add",
             "  " + std::string(kIconAdd) + "  Item - Add"},
            {"no icon", "", "Layer - Merge", "    Layer - Merge"},
            {"null texts", nullptr, "", "    "},
            {"long name cut to the buffer", "*", longName, "  *  " + std::string(122, 'n')},
            // 4 bytes of prefix leave 123 bytes: 61 whole characters, never half of one.
            {"cut between characters", "", accented, "    " + accented.substr(0, 122)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char row[HistoryTable::kRowTextSize];
        // Without a terminator from FormatRow, the string built below would run on into these
        // letters and the comparison would fail.
        std::memset(row, 'x', sizeof row);
        // Only the case with neither icon nor name passes a null name; the others pass the text
        // itself.
        HistoryTable::FormatRow(row, c.icon,
                                c.name.empty() && c.icon == nullptr ? nullptr : c.name.c_str());
        EXPECT_EQ(std::string(row), c.expected);
    }
}

} // namespace
} // namespace Tarn::Studio
