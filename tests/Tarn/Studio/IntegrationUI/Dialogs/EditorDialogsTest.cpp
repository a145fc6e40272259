/*
 * Checks the editor's dialogs by driving them directly: tests set fields, call parse, onRender or
 * onClose, then compare public state, callback values or written files. Tests that draw run whole
 * ImGui frames in a HeadlessImGui context and feed mouse and keys through ImGuiIO. Those that need
 * a document build a DialogProject before the dialog. Exporting to files and buffering finish in a
 * second step, FileBrowser's Run and CommandManager's Flush, so their results are checked after
 * it. Confirm boxes sit in a shared list, which a test that leaves one open has to clear.
 */
#include "Studio/Widgets/HeadlessImGui.h"

#include <imgui_internal.h>

#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorImportOptions.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorPasteTransform.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupImportAssetByType.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorBufferOp.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupOpenSource.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/ExportGeoJSONAction.h"
#include "DialogTestSupport.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/CRS.h"
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::mat4;
using Paste = ConfirmBoxDelegatorPasteTransform;

// Compares element by element so that a failure names the column and row; filament's mat4 takes
// the column as its first index.
void ExpectNear(const mat4& actual, const mat4& expected, const std::string& what) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-12)
                    << what << " [" << c << "][" << r << "]";
    }
}

/// The matrix with element (row r, column c) = value(r, c).
template <typename F> mat4 Rows(F value) {
    // The indices are swapped on writing because mat4 is indexed by column first: value(0, 3), the
    // x translation, goes to m[3][0].
    mat4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[c][r] = value(r, c);
    }
    return m;
}

TEST(PasteTransform, LayoutsReadTheNumbersTheirWay) {
    const std::string sixteen = "0 1 2 3\n4 5 6 7\n8 9 10 11\n12 13 14 15\n  \n";
    struct Case {
        std::string text;
        int layout;
        bool valid;
        mat4 matrix;
    };
    // Under ColumnMajor each line of text fills a row of the matrix, so the number 1 belongs at
    // row 0, column 1. Under RowMajor each line fills a column, and the same 1 belongs at row 1,
    // column 0.
    const mat4 columnMajor = Rows([](int r, int c) { return 4.0 * r + c; });
    const mat4 rowMajor = Rows([](int r, int c) { return 4.0 * c + r; });
    const Case cases[] = {
            {sixteen, Paste::ColumnMajor, true, columnMajor}, // trailing blanks and line feeds
            {sixteen, Paste::RowMajor, true, rowMajor},
            {sixteen + " 99", Paste::ColumnMajor, true, columnMajor}, // read as 16
            {"0,1,2,3,,4,5,6,7,8,9,10,11,12,13,14,15", Paste::ColumnMajor, true, columnMajor},
            {"1 2 3 0 0 0 0", Paste::PositionQuaternion, true, Rows([](int r, int c) {
                 // The translation (1, 2, 3) fills the last column and the rest is the identity: a
                 // quaternion of length zero has no direction to normalise, and the expected
                 // result is no rotation.
                 return c == 3 && r < 3 ? r + 1.0 : (r == c ? 1.0 : 0.0);
             })}, // zero quaternion
            {"1,2,3,4,5,6,7", Paste::ColumnMajor, false, mat4()},
            {"1 2 x 4", Paste::ColumnMajor, false, mat4()},
            {"1e999 " + sixteen, Paste::ColumnMajor, false,
             mat4()}, // out of range stops the reading
    };
    for (const Case& c : cases) {
        Paste dialog(nullptr);
        // Switched off before parse so that the numbers are compared as read, without the turn
        // into the y-up frame.
        dialog.zUp = false;
        dialog.layout = c.layout;
        dialog.text = c.text;
        dialog.parse();
        EXPECT_EQ(dialog.valid, c.valid) << c.text;
        EXPECT_EQ(dialog.isConfirmEnabled(), c.valid);
        ExpectNear(dialog.matrix, c.matrix, c.text); // invalid keeps the previous (identity)
    }
}

TEST(PasteTransform, PositionAndQuaternionNormaliseTheRotation) {
    Paste dialog(nullptr);
    dialog.zUp = false;
    dialog.layout = Paste::PositionQuaternion;
    dialog.text = "1,2,3,4,5,6,7";
    dialog.parse();
    ASSERT_TRUE(dialog.valid);
    // The four numbers after the position are w, x, y, z in that order. Their length is the square
    // root of 126, about 11.22, and dividing by it gives the unit quaternion that the rotation
    // formula below requires.
    const double n = std::sqrt(16.0 + 25 + 36 + 49);
    const double w = 4 / n, x = 5 / n, y = 6 / n, z = 7 / n;
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    // Row 3 is tested first so that the corner becomes 1; the remaining part of column 3 is the
    // position 1, 2, 3, and everything else comes from R.
    const mat4 expected = Rows([&](int r, int c) {
        if (r == 3) return c == 3 ? 1.0 : 0.0;
        if (c == 3) return r + 1.0;
        return R[r][c];
    });
    ExpectNear(dialog.matrix, expected, "quaternion");
}

TEST(PasteTransform, ZUpTurnsIntoTheYUpFrame) {
    // parse is not called here, so the constructor alone must leave a valid matrix. The identity
    // has to survive the change of frame, which it would not if the turn were multiplied onto one
    // side only.
    Paste identity(nullptr); // the initial text with z-up on
    EXPECT_TRUE(identity.valid);
    ExpectNear(identity.matrix, mat4(), "identity");

    // A translation along z-up's z (up) becomes one along y.
    Paste dialog(nullptr);
    // zUp is left at its initial value, which is on. The 5 stands in row 2, column 3, a shift
    // along z, and is expected at matrix[3][1], the y translation.
    dialog.text = "1 0 0 0\n0 1 0 0\n0 0 1 5\n0 0 0 1";
    dialog.parse();
    ASSERT_TRUE(dialog.valid);
    EXPECT_NEAR(dialog.matrix[3][0], 0.0, 1e-12);
    EXPECT_NEAR(dialog.matrix[3][1], 5.0, 1e-12);
    EXPECT_NEAR(dialog.matrix[3][2], 0.0, 1e-12);
}

TEST(EditorDialogs, CallbackGetsEveryResult) {
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    std::vector<std::pair<int, int>> calls; // (result, mode)
    // Overriding resolveButtons makes the box report Cancelled by itself while it is drawn, so one
    // frame closes it without a simulated click.
    struct Cancelling : ConfirmBoxDelegatorImportOptions {
        using ConfirmBoxDelegatorImportOptions::ConfirmBoxDelegatorImportOptions;
        void resolveButtons(int* result, bool, bool) override { *result = Cancelled; }
    };
    // The callback also receives the box, so it can read the chosen mode although the box was
    // cancelled; the values are copied out because the box leaves the list.
    OpenConfirmBox<Cancelling>(0, nullptr, "Import A Project", "",
                               [&](ConfirmBoxDelegatorImportOptions& box, int result) {
                                   calls.emplace_back(result, box.mode);
                               });
    ImGui::NewFrame();
    RenderConfirmBoxes();
    ImGui::Render();
    // The 1 is Cancelled, and Append is the mode the box starts with. Exactly one entry shows that
    // the callback ran once.
    EXPECT_EQ(calls,
              (std::vector<std::pair<int, int>>{{1, ConfirmBoxDelegatorImportOptions::Append}}));
    EXPECT_EQ(ConfirmBoxes::Count(), 0u);
}

TEST(EditorDialogs, ImportAssetsHandsTheTickedExtensions) {
    // Keeps a copy of the chosen set for each onClose, so one dialog can be closed three times
    // with different ticks and the results compared by index.
    std::vector<std::set<std::string>> sets;
    PopupImportAssetByType dialog(
            [&](PopupImportAssetByType& box, int) { sets.push_back(box.chosenExtensions); });
    ASSERT_FALSE(dialog.extensions.empty());
    EXPECT_EQ(dialog.extensions.front().first, "glb"); // the table's order
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].size(), dialog.extensions.size()); // all ticked at first
    // Ticks png alone; the next onClose must rebuild chosenExtensions from the ticks, since
    // extensions left from the first close would make the set larger than one.
    for (auto& [extension, ticked] : dialog.extensions) ticked = extension == "png";
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    EXPECT_EQ(sets[1], std::set<std::string>{"png"});
    for (auto& entry : dialog.extensions) entry.second = false;
    dialog.onClose(ConfirmBoxDelegatorBase::Cancelled); // any result calls back
    EXPECT_TRUE(sets[2].empty());
}

using Testing::DialogProject;

// Gives the expected value the same type as options.lists: the Layer pointers written in the
// braces convert to Identifiable pointers, and an inner {} becomes an empty list for a stage.
std::vector<std::vector<Identifiable*>>
Lists(std::initializer_list<std::vector<Identifiable*>> lists) {
    return lists;
}

TEST(ExportGeoJSONOptions, ListsFollowTheStageChoiceOrTheLayerHints) {
    // Has to exist before the dialog, whose initial options depend on the current project.
    DialogProject p;
    using Dialog = ConfirmBoxDelegatorExportGeoJSONOptions;
    std::vector<int> results;
    Dialog dialog([&](Dialog&, int result) { results.push_back(result); });
    EXPECT_EQ(dialog.options.identifierType, kIdentifierUUID);
    EXPECT_TRUE(dialog.options.asIs); // the project has no CRS
    EXPECT_EQ(dialog.options.targetCRS, nullptr);

    // All stages: the layers whose hint is ticked ("None" is not), per stage.
    dialog.onClose(ConfirmBoxDelegatorBase::Cancelled);
    EXPECT_TRUE(dialog.options.allStages);
    // In Alpha only alpha[0] (hint 1) and alpha[4] (hint 6) have a hint other than 0, and Beta's
    // single layer has hint 2. The lists are filled although the dialog was cancelled.
    EXPECT_EQ(dialog.options.lists, Lists({{p.alpha[0], p.alpha[4]}, {p.beta->layers[0]}}));
    dialog.layerHints.fill(false);
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    // With no hint ticked each stage still keeps its own, empty, list, so the position in lists
    // goes on matching the stage.
    EXPECT_EQ(dialog.options.lists, Lists({{}, {}}));
    EXPECT_EQ(results, (std::vector<int>{1, 2})); // every result reaches the callback

    // One stage: its Shape, Symbol, Route and Labeling layers, all switched on at first.
    dialog.chooseStage(p.f.stage);
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    EXPECT_FALSE(dialog.options.allStages);
    EXPECT_EQ(dialog.options.lists, Lists({{p.alpha[0], p.alpha[4], p.alpha[5], p.alpha[7]}}));
    // Switches are indexed by the layer's position in the stage, so index 4 drops the Symbol layer
    // alpha[4] and leaves the others in order.
    dialog.layerSwitches[4] = false;
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    EXPECT_EQ(dialog.options.lists, Lists({{p.alpha[0], p.alpha[5], p.alpha[7]}}));
}

TEST(ExportGeoJSONOptions, TheBodyClearsTheSwitchesOfLayersItDoesNotOffer) {
    DialogProject p;
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    using Dialog = ConfirmBoxDelegatorExportGeoJSONOptions;
    Dialog dialog(nullptr);
    dialog.chooseStage(p.f.stage);
    ImGui::NewFrame();
    ImGui::Begin("host");
    // Drawing is the step under test: the body itself changes layerSwitches, so the check would
    // not hold for a dialog that was never rendered.
    dialog.onRender();
    ImGui::End();
    ImGui::Render();
    // One entry for each of Alpha's eight layers: Shape, Symbol, Route and Labeling at 0, 4, 5 and
    // 7 stay on, while General, Object, Reference and Arrow at 1, 2, 3 and 6 go off.
    const std::vector<bool> expected{true, false, false, false, true, true, false, true};
    EXPECT_EQ(dialog.layerSwitches, expected);
}

// The CRS picker takes the keyboard as combos do: opened, Down moves the highlight row by row
// and Enter takes the highlighted system; typing filters, the first match highlighted.
TEST(ExportGeoJSONOptions, TheCRSPickerTakesArrowsAndEnter) {
    DialogProject p;
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 1400)};
    ImGuiIO& io = ImGui::GetIO();
    // Freely chosen slots in io.KeysDown; KeyMap tells ImGui which slot stands for Enter and which
    // for the down arrow.
    constexpr int kEnter = 300, kDown = 301;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_DownArrow] = kDown;
    ConfirmBoxDelegatorExportGeoJSONOptions dialog(nullptr);
    ASSERT_EQ(dialog.options.sourceCRS, nullptr); // the project has no CRS: "Coordinates are in"
    ImRect combo;
    const auto frame = [&](ImVec2 mouse, bool down) {
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 1000));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        dialog.onRender();
        // The combo is the last item onRender submits, so its rectangle can be read right after.
        // It is not updated while a popup is open, because the last item could then be a different
        // one.
        if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
            combo = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
        ImGui::Render();
    };
    // A key needs one frame down and one frame up; without the release a second Down would count
    // as the same key being held, not as a new press.
    const auto press = [&](int key) {
        io.KeysDown[key] = true;
        frame(ImVec2(-1, -1), false);
        io.KeysDown[key] = false;
        frame(ImVec2(-1, -1), false);
    };
    frame(ImVec2(-1, -1), false);
    const ImVec2 at = combo.GetCenter();
    ASSERT_GT(combo.GetWidth(), 0.0f);
    // A click as ImGui sees it: hover, press and release in separate frames. The extra frame with
    // the mouse away lets the popup appear and keeps the pointer from touching its rows.
    frame(at, false);
    frame(at, true);
    frame(at, false);
    frame(ImVec2(-1, -1), false);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    const auto& all = Coord::CRSRegistry::all();
    ASSERT_GE(all.size(), 3u);
    // The first Down highlights all[0] and the second all[1], which Enter then takes.
    press(kDown);
    press(kDown);
    press(kEnter);
    EXPECT_EQ(dialog.options.sourceCRS, all[1]);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

    // Again, typing the label of the third: Enter takes it.
    frame(at, false);
    frame(at, true);
    frame(at, false);
    frame(ImVec2(-1, -1), false);
    // The characters are queued in io and handed out at the next NewFrame; the two frames that
    // follow let the filter settle before Enter is pressed.
    io.AddInputCharactersUTF8(all[2]->label.c_str());
    frame(ImVec2(-1, -1), false);
    frame(ImVec2(-1, -1), false);
    press(kEnter);
    EXPECT_EQ(dialog.options.sourceCRS, all[2]);
    io.KeyMap[ImGuiKey_Enter] = -1;
    io.KeyMap[ImGuiKey_DownArrow] = -1;
}

TEST(ExportGeoJSONOptions, TheActionAsksForAFolderOrAFileAndExports) {
    DialogProject p;
    // The process id in the name keeps test runs going on at the same time from sharing a folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tarn_export_action_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Removes the folder in a destructor so that it also goes when an ASSERT leaves the test
    // early.
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup{folder};
    std::vector<NFD::FileBrowser::NativeRequest> asked;
    std::string answer;
    // Stands in for the native file dialog: it records each request and always answers Okay with
    // the current value of answer. Both are captured by reference, so the test sets answer before
    // each Run.
    NFD::FileBrowser::SetBackend([&](const NFD::FileBrowser::NativeRequest& request) {
        asked.push_back(request);
        NFD::FileBrowser::NativeAnswer reply;
        reply.result = NFD::FileBrowser::Okay;
        reply.paths = {answer};
        return reply;
    });
    using Dialog = ConfirmBoxDelegatorExportGeoJSONOptions;
    Dialog dialog(nullptr);
    dialog.options.prefix = "plan-";
    // onClose fills options.lists from the choices; it must come before the action, which exports
    // what the options hold.
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);

    ExportGeoJSONAction(dialog, ConfirmBoxDelegatorBase::Cancelled);
    EXPECT_FALSE(NFD::FileBrowser::Get().pending());

    answer = folder.string();
    // This only places the request with the file browser; the backend is asked and the files are
    // written during Run.
    ExportGeoJSONAction(dialog, ConfirmBoxDelegatorBase::Confirmed);
    dialog.options.prefix = "changed-"; // the request holds its own copy
    ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].mode, NFD::FileBrowser::PickFolder);
    EXPECT_EQ(asked[0].title, "Export all stages to folder as GeoJSON");
    EXPECT_EQ(asked[0].filter, "");
    // Counts the features in a written file. Parsing is told not to throw, so a missing or
    // malformed file yields a value that is no object and gives size_t(-1), which cannot equal an
    // expected count.
    auto features = [](const std::filesystem::path& path) {
        std::ifstream is(path);
        const nlohmann::json value = nlohmann::json::parse(is, nullptr, false);
        return value.is_object() ? value["features"].size() : std::size_t(-1);
    };
    // One feature each, because a stage's only geometry is the square in its Shape layer; Alpha's
    // Symbol layer is exported too but is empty.
    EXPECT_EQ(features(folder / "plan-Alpha.geojson"), 1u);
    EXPECT_EQ(features(folder / "plan-Beta.geojson"), 1u);
    // The export ends with a toast naming the folder and the files written.
    ASSERT_FALSE(ImGuiEx::ToastList().empty());
    EXPECT_EQ(ImGuiEx::ToastList().back().title, "Exported");
    EXPECT_EQ(ImGuiEx::ToastList().back().text,
              "2 files in " + folder.string() + ": plan-Alpha.geojson, plan-Beta.geojson");

    dialog.chooseStage(p.beta);
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    // The answer ends in .json on purpose: the file is expected as one.geojson, so the action has
    // to replace the extension.
    answer = (folder / "one.json").string();
    ExportGeoJSONAction(dialog, ConfirmBoxDelegatorBase::Confirmed);
    ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].mode, NFD::FileBrowser::SaveFile);
    EXPECT_EQ(asked[1].title, "Export a stage as GeoJSON");
    EXPECT_EQ(asked[1].filter, "geojson");
    EXPECT_EQ(features(folder / "one.geojson"), 1u);
    EXPECT_EQ(ImGuiEx::ToastList().back().title, "Exported");
    EXPECT_EQ(ImGuiEx::ToastList().back().text, (folder / "one.geojson").string());

    // A file that cannot be written (a folder stands at its path) says so.
    std::filesystem::create_directories(folder / "taken.geojson");
    answer = (folder / "taken.geojson").string();
    ExportGeoJSONAction(dialog, ConfirmBoxDelegatorBase::Confirmed);
    ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    EXPECT_EQ(ImGuiEx::ToastList().back().title, "Nothing Exported");
    EXPECT_NE(ImGuiEx::ToastList().back().text.find("could not be written"), std::string::npos);
}

TEST(BufferDialog, ConfirmBuffersTheSelectionIntoTheTarget) {
    DialogProject p;
    GeometryItem* square = p.f.layer->items[0]->asGeometryItem();
    ASSERT_NE(square, nullptr);
    // The buffer operation takes its input from the project's selection, while the target passed
    // to the dialog says where the result goes and what it is called.
    p.f.project->selection.selectedList = {square};
    ConfirmBoxDelegatorBufferOp dialog(ShapeOperationTarget{p.f.layer, "buffered", {}});
    EXPECT_FLOAT_EQ(dialog.parameters.distance, 0.1f);
    EXPECT_EQ(dialog.parameters.endCapStyle, 2);
    EXPECT_EQ(dialog.parameters.joinStyle, 2);
    EXPECT_EQ(dialog.parameters.segmentQuality, 1);
    EXPECT_TRUE(dialog.parameters.separate);
    dialog.onClose(ConfirmBoxDelegatorBase::Cancelled);
    // Flushed after Cancelled as well, so that a command wrongly issued by cancelling would take
    // effect and be caught by the checks below.
    CommandManager::Get().Flush();
    ASSERT_EQ(p.f.layer->items.size(), 1u);
    EXPECT_EQ(p.f.layer->items[0], square);
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    CommandManager::Get().Flush();
    // The count is still one, but the item is a different one named "buffered": the result takes
    // the place of the square in the layer.
    ASSERT_EQ(p.f.layer->items.size(), 1u);
    EXPECT_NE(p.f.layer->items[0], square);
    EXPECT_EQ(p.f.layer->items[0]->GetName(), "buffered");
}

// The dialog's last switch is "Single-Sided": a click on it, as a person gives it, sets the
// buffer to one side and leaves the other switches alone.
TEST(BufferDialog, TheSingleSidedSwitchTakesAClick) {
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    // No target layer is needed, since the dialog is only drawn and never confirmed.
    ConfirmBoxDelegatorBufferOp dialog(ShapeOperationTarget{nullptr, "buffered", {}});
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 min, max;
    const auto frame = [&](bool down) {
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("buffer");
        dialog.onRender();
        // Read directly after onRender, while the last submitted item is still the Single-Sided
        // switch; any widget added after it would move the click.
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
        ImGui::End();
        ImGui::Render();
    };
    // Keeps the pointer off the window while it settles, so nothing is hovered or pressed before
    // the aimed click.
    io.MousePos = ImVec2(-100, -100);
    for (int i = 0; i < 3; ++i) frame(false); // a new window takes input after a few frames
    ASSERT_FALSE(dialog.parameters.singleSided);
    io.MousePos = ImVec2(min.x + 6, (min.y + max.y) * 0.5f); // the box at the switch's left
    // Hover, press, release: ImGui reports a click on release, and only for an item that was
    // hovered when the button went down.
    frame(false);
    frame(true);
    frame(false);
    EXPECT_TRUE(dialog.parameters.singleSided);
    EXPECT_FALSE(dialog.parameters.outline);
}

TEST(OpenSourceNotice, NamesTheShippedComponentsAndClosesWithoutCancel) {
    const std::string_view text = PopupOpenSource::NoticeText();
    for (const char* name :
         {"Filament", "Dear ImGui", "SDL 2", "PROJ", "GEOS", "GTK 3", "DejaVu Sans",
          "Noto Sans CJK", "Material Icons", "SIL Open Font License"}) {
        EXPECT_NE(text.find(name), std::string_view::npos) << name;
    }
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    // No button result is -1, so the value shows whether the callback has run.
    int result = -1;
    OpenConfirmBox<PopupOpenSource>(
            ConfirmBoxDelegatorBase::NoCancelButton, [&](int r) { result = r; },
            "Open Source Software Notice", "");
    ImGui::NewFrame();
    RenderConfirmBoxes();
    ImGui::Render();
    EXPECT_EQ(result, -1); // open until Confirm
    EXPECT_EQ(ConfirmBoxes::Count(), 1u);
    // The box is still open and its callback refers to the local result, so it has to leave the
    // shared list before the test ends.
    ConfirmBoxes::Clear();
}

// The notice's lines are wrapped at the scrolling region's width: nothing runs past its right
// edge, in a narrow and a wide window, wherever it is scrolled to.
TEST(OpenSourceNotice, LinesWrapAtTheRightEdge) {
    for (const float width : {640.0f, 1280.0f}) {
        SCOPED_TRACE(width);
        Studio::Testing::HeadlessImGui imgui{ImVec2(width, 800)};
        OpenConfirmBox<PopupOpenSource>(ConfirmBoxDelegatorBase::NoCancelButton, nullptr,
                                        "Open Source Software Notice", "");
        // Reset for each width, because every pass has its own ImGui context and a window pointer
        // from the last one would no longer be valid.
        ImGuiWindow* area = nullptr;
        for (const float scroll : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            // The scrolling region is only known once it has been drawn, and a scroll target set
            // before NewFrame is applied by a later Begin, so several frames are run before
            // measuring.
            for (int frame = 0; frame < 3; ++frame) {
                if (area != nullptr) ImGui::SetScrollY(area, area->ScrollMax.y * scroll);
                ImGui::NewFrame();
                RenderConfirmBoxes();
                ImGui::Render();
                for (ImGuiWindow* window : GImGui->Windows) {
                    // Matched by part of the name because ImGui builds a child window's full name
                    // from its parent's name, its own label and an id.
                    if (std::strstr(window->Name, "scroll.area") != nullptr) area = window;
                }
            }
            ASSERT_NE(area, nullptr);
            // The notice must be taller than the region; otherwise all five scroll positions would
            // be the same and the loop would test one view.
            EXPECT_GT(area->ScrollMax.y, 0.0f);
            EXPECT_LE(area->ContentSize.x, area->InnerRect.GetWidth()) << "at " << scroll;
            EXPECT_EQ(area->ScrollMax.x, 0.0f) << "at " << scroll;
        }
        ConfirmBoxes::Clear();
    }
}

TEST(OpenSourceNotice, WrappedLinesKeepEveryWord) {
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    // Text can be measured only with a current font, which NewFrame sets, so the wrapping and
    // CalcTextSize calls stay between it and EndFrame.
    ImGui::NewFrame();
    const std::string_view text = "one two three\n\nfour fivesixseveneight nine";
    const std::vector<std::string_view> lines = PopupOpenSource::WrapLines(text, 60.0f);
    std::string words;
    for (const std::string_view line : lines) {
        EXPECT_LE(ImGui::CalcTextSize(line.data(), line.data() + line.size()).x, 60.0f) << line;
        // The bar marks each line's end, so an empty line shows up as two bars in a row.
        words += std::string(line) + "|";
    }
    ImGui::EndFrame();
    // "three" has five letters, so its closing bar is at the found position plus 5; the first
    // double bar must start there, which places the empty line directly after "three".
    EXPECT_EQ(words.find("||"), words.find("three|") + 5) << words; // the empty line stays
    // The long word "fivesixseveneight" is left out, as it may be cut across lines to stay within
    // 60 pixels and then would not be found whole.
    for (const char* word : {"one", "two", "three", "four", "nine"}) {
        EXPECT_NE(words.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
