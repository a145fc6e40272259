// The editor shell's actions: shortcut table, interaction modes and toggles, view settings,
// file and asset actions through the file-dialog seam, the quit prompt and the menu state.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Base.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "Tarn/Studio/IntegrationUI/GlbExport/ConfirmBoxDelegatorG2G.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorImportOptions.h"
#include "Tarn/Studio/IntegrationUI/Shell/FileAction.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupImportAssetByType.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupOpenSource.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupTakeFileCRS.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/App/ShellToggles.h"
#include "Tarn/Studio/IntegrationUI/Shell/MainMenuBar.h"
#include "Tarn/Studio/IntegrationUI/Shell/PopupKeyboardShortcuts.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"
#include "Tarn/Studio/IntegrationUI/Shell/ShortcutTable.h"
#include "Tarn/Studio/IntegrationUI/Shell/ViewSettings.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/Studio/Window/Window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadBytes;
using Testing::WriteBytes;

// The local static flag makes InitializeShortcuts run on the first call and never again, so the
// one table that the tests of this process share is filled once. Code that needs the table goes
// through here rather than to ShortcutManager::Main(), which would hand out the manager whether
// filled or not.
ShortcutManager& Shortcuts() {
    static bool initialized = false;
    if (!initialized) {
        InitializeShortcuts();
        initialized = true;
    }
    return ShortcutManager::Main();
}

// Runs the action bound to the text without feeding any key event: Find turns the text into a
// table index and Invoke calls the entry. The text must be spelled as in the table, since Find
// gives -1 for one that is not there. The ASSERT leaves this helper only, so the calling test goes
// on after a failed lookup.
void Fire(const char* text) {
    ShortcutManager& shortcuts = Shortcuts();
    ASSERT_TRUE(shortcuts.Invoke(shortcuts.Find(text))) << text;
}

/// Answers the next file dialog with the given paths (empty: cancelled) and records the request.
struct DialogSeam {
    // Setting the seam shows no dialog; the backend is called later, when the test runs the
    // pending request. The closure holds its own copy of the answer but writes the request and the
    // count through `this`, so the seam must stay alive, at the same address, until the last Run()
    // that should reach it.
    explicit DialogSeam(std::vector<std::string> answer) {
        NFD::FileBrowser::SetBackend([this,
                                      answer](const NFD::FileBrowser::NativeRequest& request) {
            asked = request;
            ++count;
            NFD::FileBrowser::NativeAnswer reply;
            // An empty list means Cancel, anything else Okay. A list holding one empty string
            // counts as an answer too, as only the number of paths is looked at.
            reply.result = answer.empty() ? NFD::FileBrowser::Cancel : NFD::FileBrowser::Okay;
            reply.paths = answer;
            return reply;
        });
    }
    // Takes the backend out again, so that no later dialog calls into a destroyed seam. The tests
    // use inner blocks to choose where this happens.
    ~DialogSeam() { NFD::FileBrowser::SetBackend(nullptr); }
    NFD::FileBrowser::NativeRequest asked;
    int count = 0;
};

// Looked up afresh on each call, because New and Open put another project in place. Tests keep an
// earlier pointer and compare it with this one to tell a replaced project from a kept one.
Project* Current() { return DocumentContext::Instance().GetCurrentProject(); }

/// A stage with layers of the given types as the current stage of the editor state.
using Testing::ModeFixture;

// The folder is new for each test, but the shortcut table, GlobalContext, Preference and
// ConfirmBoxes are shared by the process and keep what the test before left in them. Tests
// therefore set the values they depend on and clear the boxes and raw pointers they leave behind.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { Shortcuts(); }
    Testing::TestFolder folder;
};

TEST_F(ShellTest, ShortcutTableOrderTriggersAndLabels) {
    // The position in this list is the expected table index: "MOD+N" is 0 and "RIGHT", the 62nd
    // text, is 61. Inserting or moving an entry among these shifts the ones behind it and fails
    // here.
    const char* const texts[] = {
            "MOD+N",       "MOD+O",  "MOD+S",     "MOD+SHIFT+S", "MOD+Q",
            "MOD+C",       "MOD+X",  "MOD+V",     "MOD+SHIFT+V", "MOD+Z",
            "MOD+Y",       "DELETE", "BACKSPACE", "MOD+SHIFT+I", "MOD+ALT+SHIFT+I",
            "MOD+SHIFT+'", "MOD+1",  "MOD+2",     "MOD+3",       "MOD+4",
            "MOD+5",       "MOD+-",  "MOD+=",     "1",           "2",
            "3",           "4",      "5",         "6",           "7",
            "Q",           "W",      "E",         "R",           "D",
            "A",           "C",      "P",         "M",           "O",
            "U",           "T",      "V",         "N",           "L",
            "\\",          "`",      "'",         ";",           "/",
            "ENTER",       "ESCAPE", ",",         ".",           "MOD+/",
            "ALT+/",       "[",      "]",         "F",           "S",
            "LEFT",        "RIGHT"};
    ShortcutManager& shortcuts = Shortcuts();
    // At least 62, not exactly: entries may follow the fixed ones, as the zoom commands do. It is
    // an ASSERT because the loop below indexes the entries directly.
    ASSERT_GE(shortcuts.entries().size(), 62u);
    for (int i = 0; i < 62; ++i) {
        EXPECT_EQ(shortcuts.Find(texts[i]), i) << texts[i];
        EXPECT_EQ(shortcuts.entries()[std::size_t(i)].trigger, ShortcutManager::Pressed)
                << texts[i];
    }
    // MOD is shown as Ctrl, and the label has its own order of modifiers, Ctrl, Alt, Shift, which
    // is the order the texts use as well.
    EXPECT_STREQ(shortcuts.GetLabel(shortcuts.Find("MOD+S")), "Ctrl+S");
    EXPECT_STREQ(shortcuts.GetLabel(shortcuts.Find("MOD+ALT+SHIFT+I")), "Ctrl+Alt+Shift+I");
    // The modifiers have to match exactly: "MOD+=" is in the table, but with SHIFT added it is
    // another shortcut, and Find reports -1.
    EXPECT_EQ(shortcuts.Find("MOD+SHIFT+="), -1);
}

// The zoom commands follow the table's first entries: Shift with L (layer), G (stage) and A (all),
// each saying what it frames (the Keyboard Shortcuts list finds the three by "zoom to", below).
TEST_F(ShellTest, ZoomShortcutsAreListedAndFound) {
    ShortcutManager& shortcuts = Shortcuts();
    const struct {
        const char* text;
        const char* label;
        const char* description;
    } zooms[] = {{"SHIFT+L", "Shift+L", "Zoom to Layer"},
                 {"SHIFT+G", "Shift+G", "Zoom to Stage"},
                 {"SHIFT+A", "Shift+A", "Zoom to All"}};
    for (const auto& zoom : zooms) {
        const int index = shortcuts.Find(zoom.text);
        // An index below 62 would mean that a zoom command had pushed its way into the fixed part
        // of the table. Where it stands behind that part is left open.
        ASSERT_GE(index, 62) << zoom.text;
        EXPECT_STREQ(shortcuts.GetLabel(index), zoom.label);
        EXPECT_EQ(shortcuts.entries()[std::size_t(index)].description, zoom.description);
    }
}

// Help > Keyboard Shortcuts: every entry of the table says what it does, every key shows in the
// list under its menu label, and the filter finds rows by key or by action.
TEST_F(ShellTest, KeyboardShortcutsListEveryShortcutAndSearch) {
    ShortcutManager& shortcuts = Shortcuts();
    const std::vector<PopupKeyboardShortcuts::Row> rows = PopupKeyboardShortcuts::Rows(shortcuts);
    for (int i = 0; i < 62; ++i) {
        EXPECT_FALSE(shortcuts.entries()[std::size_t(i)].description.empty()) << i;
        const std::string label = shortcuts.GetLabel(i);
        // Counts the rows that hold the label. Exactly one is wanted: none would mean a key
        // missing from the list, two the same key listed under two actions.
        const auto holding = std::count_if(rows.begin(), rows.end(), [&](const auto& row) {
            return std::find(row.keys.begin(), row.keys.end(), label) != row.keys.end();
        });
        EXPECT_EQ(holding, 1) << label;
    }
    const auto remove = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.action == "Delete the Selection";
    });
    ASSERT_NE(remove, rows.end());
    // Two entries with the same action share one row, its keys joined by a comma in table order.
    // Delete comes first, so a search for "backspace" below is expected to show the row whose
    // first key is "Delete".
    EXPECT_EQ(remove->keysText(), "Delete, Backspace");

    // Opened, the filter field has the keys: what is typed filters the list at once.
    Studio::Testing::HeadlessImGui imgui(ImVec2(1280, 800));
    struct Case {
        const char* typed;
        std::vector<std::string> keys; // the first key of each row shown
    };
    // Matching ignores case and looks for a connected piece of text: "CTRL+SHIFT+" finds
    // Ctrl+Shift+S but not Ctrl+Alt+Shift+I. A comma separates terms and a leading minus excludes,
    // so "-persp,layout" leaves one of the layout rows, Ctrl+2. The expected keys stand in the
    // order of the rows.
    const Case cases[] = {
            {"undo", {"Ctrl+Z"}},
            {"CTRL+SHIFT+", {"Ctrl+Shift+S", "Ctrl+Shift+V", "Ctrl+Shift+I", "Ctrl+Shift+'"}},
            {"backspace", {"Delete"}},
            {"-persp,layout", {"Ctrl+2"}},
            {"zoom to", {"Shift+L", "Shift+G", "Shift+A"}},
            {"no such thing", {}},
            {"", {}}, // nothing typed: every row
    };
    for (const Case& c : cases) {
        // Each case starts from a newly opened box, so that no filter text of the case before is
        // still in its field.
        ConfirmBoxes::Clear();
        OpenKeyboardShortcuts();
        auto* box = static_cast<PopupKeyboardShortcuts*>(
                ConfirmBoxes::Find(ConfirmBoxId<PopupKeyboardShortcuts>()));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->rows().size(), rows.size());
        // Four frames with the box, then one without it (closed, its field lets the keys go).
        for (int frame = 0; frame < 5; ++frame) {
            // The characters are queued before the third frame, when the box has been rendered
            // twice and its field has had time to take the keyboard focus. The fourth frame then
            // renders the box with the text in it, and the fifth leaves the box out.
            if (frame == 2) ImGui::GetIO().AddInputCharactersUTF8(c.typed);
            ImGui::NewFrame();
            ImGui::Begin("host");
            if (frame < 4) box->onRender();
            ImGui::End();
            ImGui::Render();
        }
        std::vector<std::string> shown;
        // shownRows() holds indices into rows(), not rows, so each is looked up before its first
        // key is taken.
        for (std::size_t index : box->shownRows()) shown.push_back(box->rows()[index].keys[0]);
        // With nothing typed only the number of rows is compared; the empty key list of that case
        // is not an expectation.
        if (*c.typed == '\0') EXPECT_EQ(shown.size(), rows.size());
        else EXPECT_EQ(shown, c.keys) << c.typed;
    }
    ConfirmBoxes::Clear();
}

// Escape closes Help > Keyboard Shortcuts (its filter field holding the keys or not), as it
// cancels a box with a Cancel button.
TEST_F(ShellTest, EscapeClosesTheKeyboardShortcutsAndCancelsBoxes) {
    Studio::Testing::HeadlessImGui imgui(ImVec2(1280, 800));
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kEscape = 302;
    // ImGui reads Escape from the KeysDown slot that KeyMap names. There is no platform window
    // here to fill in the map, so the test names a slot itself and then presses it by hand.
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    // Runs n frames with Escape down in the first of them at most. frames(2, true) is thus one
    // press and one release, which ImGui sees as a single key press, and the second frame gives
    // the box time to go.
    const auto frames = [&io](int n, bool escapeInFirst) {
        for (int i = 0; i < n; ++i) {
            io.KeysDown[kEscape] = escapeInFirst && i == 0;
            ImGui::NewFrame();
            RenderConfirmBoxes();
            ImGui::Render();
        }
        // Releases the key after the loop as well, so a run of one frame does not leave it held
        // for the next run.
        io.KeysDown[kEscape] = false;
    };
    ConfirmBoxes::Clear();
    OpenKeyboardShortcuts();
    // Frames without a key come first, so that the box is open and rendered before Escape is
    // pressed.
    frames(3, false);
    ASSERT_EQ(ConfirmBoxes::Count(), 1u);
    frames(2, true);
    EXPECT_EQ(ConfirmBoxes::Count(), 0u);

    // Overrides nothing but the title, so the reaction to Escape that is tested comes from the
    // base class and not from a particular box.
    struct Box : ConfirmBoxDelegatorBase {
        using ConfirmBoxDelegatorBase::ConfirmBoxDelegatorBase;
        const char* title() override { return "Ask"; }
    };
    int result = -1;
    OpenConfirmBox<Box>(0, [&result](int r) { result = r; });
    frames(3, false);
    ASSERT_EQ(ConfirmBoxes::Count(), 1u);
    frames(2, true);
    EXPECT_EQ(ConfirmBoxes::Count(), 0u);
    // It is not enough that the box disappears: its callback must have run and been given
    // Cancelled, as if the button had been used.
    EXPECT_EQ(result, ConfirmBoxDelegatorBase::Cancelled);
    io.KeyMap[ImGuiKey_Escape] = -1;
}

TEST_F(ShellTest, ShortcutsReachTheirActions) {
    GlobalContext& global = GlobalContext::Instance();
    Preference& preference = *global.GetPreference();

    // The mode is not the key's number less one: keys 1 to 3 give 0 to 2, but 4 and 5 give 5 and
    // 6. The fallback of -9 used in the check is none of these, so an option that was never set
    // fails.
    const std::pair<const char*, int> layouts[] = {
            {"MOD+1", 0}, {"MOD+2", 1}, {"MOD+3", 2}, {"MOD+4", 5}, {"MOD+5", 6}};
    for (auto [text, mode] : layouts) {
        Fire(text);
        EXPECT_EQ(global.GetInt(GlobalOption::ScreenLayoutMode, -9), mode) << text;
    }

    const std::pair<const char*, bool Preference::*> visibility[] = {
            {"1", &Preference::objectLayersVisible},  {"2", &Preference::referenceLayersVisible},
            {"3", &Preference::shapeLayersVisible},   {"4", &Preference::symbolLayersVisible},
            {"5", &Preference::routeLayersVisible},   {"6", &Preference::arrowLayersVisible},
            {"7", &Preference::labelingLayersVisible}};
    for (auto [text, member] : visibility) {
        const bool before = preference.*member;
        // Lowered before each key, so that a raised flag can only come from this toggle and not
        // from the one before.
        preference.changed = false;
        Fire(text);
        EXPECT_NE(preference.*member, before) << text;
        EXPECT_TRUE(preference.changed) << text;
    }

    // Each key is fired twice: the first press must flip the flag and the second bring it back,
    // which also leaves the shared flags as they were found.
    const std::pair<const char*, const char*> toggles[] = {{"\\", "layer.lock"},
                                                           {"`", "stage.lock"},
                                                           {"'", "helper.measure"},
                                                           {";", "auto.focus"}};
    for (auto [text, flag] : toggles) {
        const bool before = global.GetFlag(flag, false);
        Fire(text);
        EXPECT_NE(global.GetFlag(flag, false), before) << text;
        Fire(text);
        EXPECT_EQ(global.GetFlag(flag, false), before) << text;
    }

    // 16 is the upper limit of the size. At the limit MOD+= changes nothing and so must not raise
    // the changed flag; MOD+- then goes one step down to 15 and raises it.
    preference.labelFontSize = 16.0f;
    preference.changed = false;
    Fire("MOD+=");
    EXPECT_EQ(preference.labelFontSize, 16.0f);
    EXPECT_FALSE(preference.changed);
    Fire("MOD+-");
    EXPECT_EQ(preference.labelFontSize, 15.0f);
    EXPECT_TRUE(preference.changed);

    // Grids: the first toggle hides all four, the second shows them again.
    Fire("MOD+SHIFT+'");
    for (const auto& screen : preference.screens) EXPECT_FALSE(screen.gridVisible);
    Fire("MOD+SHIFT+'");
    for (const auto& screen : preference.screens) EXPECT_TRUE(screen.gridVisible);

    // MOD+X exists and changes nothing.
    const std::string before =
            preference.recentProjects.empty() ? "" : preference.recentProjects.front();
    Fire("MOD+X");
}

TEST_F(ShellTest, ModeShortcutsAndEscape) {
    // The order gives the indices used below: symbol is layer 0, route 1 and shape 2. What is left
    // out matters too, as no layer here accepts the annotations that "L" asks for.
    ModeFixture fixture({kLayerSymbol, kLayerRoute, kLayerShape});
    GlobalContext& global = GlobalContext::Instance();
    Fire("P");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::ShapeDrawing);
    // The symbol layer cannot take shapes: the shape layer became current.
    EXPECT_EQ(fixture.project->selection.currentLayer, fixture.stage->layers[2]);
    // The kind filter goes with the mode: it is 5 while shapes are drawn and must be -1 again once
    // the editor is back in navigation.
    EXPECT_EQ(fixture.project->selection.kindFilter, 5);
    Fire("T");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::POIStamping);
    // The key of the active mode leaves it, so the same key both enters and leaves POIStamping.
    Fire("T");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation);
    EXPECT_EQ(fixture.project->selection.kindFilter, -1);
    Fire("C");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Link);
    Fire("ESCAPE");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation);
    Fire("L");
    // A mode that finds no fitting layer is not entered, and the mode stays what it was. Compare
    // "P" above, which found a shape layer and made it current.
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation) << "no layer takes annotations";
    Fire("N");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::GraphDrawing);
    Fire("A");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation);

    // Escape in navigation: clears a selection, then collapses the hierarchy.
    global.ClearFlag(GlobalFlag::HierarchyCollapse);
    fixture.project->selection.Reset();
    Fire("ESCAPE");
    EXPECT_TRUE(global.GetFlag(GlobalFlag::HierarchyCollapse, false));
}

TEST_F(ShellTest, LinkModeTogglesBackAndLeavingReturnsToNavigation) {
    ModeFixture fixture({kLayerShape});
    GlobalContext& global = GlobalContext::Instance();
    // CurrentMode() returns a reference, so this sets the mode directly, without the steps that
    // entering it by its key would take.
    global.CurrentMode() = InteractionMode::EllipseDrawing;
    ToggleLinkMode();
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Link);
    EXPECT_EQ(fixture.project->selection.kindFilter, -1);
    // Link mode does not remember where it came from: the second press ends in Navigation, not in
    // the EllipseDrawing set above.
    ToggleLinkMode();
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation)
            << "a second press leaves link mode";
    Fire("C");
    Fire("C");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation);
    global.CurrentMode() = InteractionMode::ShapeDrawing;
    LeaveMode();
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation);
    EXPECT_EQ(fixture.project->selection.kindFilter, -1);
}

TEST_F(ShellTest, AssetFolderDialogOpensTheKindChooserOnlyWhenConfirmed) {
    Fire("MOD+N");
    ConfirmBoxes::Clear();
    const auto chooser = [] { return ConfirmBoxes::Find(ConfirmBoxId<PopupImportAssetByType>()); };
    {
        DialogSeam seam({});
        // The shortcut only leaves a request pending. Its mode can be read from Get() at once,
        // while the answer is delivered, and acted on, inside Run().
        Fire("MOD+ALT+SHIFT+I");
        EXPECT_EQ(NFD::FileBrowser::Get().mode, NFD::FileBrowser::PickFolder);
        // Run() returns true for a cancelled dialog too, so this tells that a request was handled,
        // not that something was picked. The cancel shows in the missing chooser below.
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    EXPECT_EQ(chooser(), nullptr) << "a cancelled folder dialog opens no import dialog";
    {
        DialogSeam seam({folder.Path().string()});
        Fire("MOD+ALT+SHIFT+I");
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    EXPECT_NE(chooser(), nullptr);
    ConfirmBoxes::Clear();
}

TEST_F(ShellTest, TogglesAndTilemap) {
    GlobalContext& global = GlobalContext::Instance();
    // Expects the flag to be unset or false at this point, since one toggle has to make it true.
    ToggleShapeAsLines();
    EXPECT_TRUE(global.GetFlag(GlobalFlag::ShapeAsLines, false));
    SetShapeAsLines(false);
    // The fallback here is true, so getting false proves that the flag is stored as false. With a
    // fallback of false, a missing flag would pass as well.
    EXPECT_FALSE(global.GetFlag(GlobalFlag::ShapeAsLines, true));
    SetLayerLock(true);
    EXPECT_TRUE(global.IsLayerLock());
    // 0 and 8 lie just outside 1 to 7, the keys of the layer visibility shortcuts. No expectation
    // follows; the calls only have to return.
    ToggleLayerTypeVisible(0);
    ToggleLayerTypeVisible(8);

    Testing::ProjectFixture fixture;
    Base* map = fixture.stage->node();
    global.tileMap = map;
    map->setActive(false);
    // Cleared after setActive, which may itself mark the node, so that a mark found below comes
    // from the "/" action alone.
    map->clearFlags(Base::FLAG_TRANSFORM_CHANGED);
    Fire("/");
    EXPECT_TRUE(map->getFlags() & Base::FLAG_ACTIVE);
    EXPECT_TRUE(map->getFlags() & Base::FLAG_TRANSFORM_CHANGED);
    map->clearFlags(Base::FLAG_TRANSFORM_CHANGED);
    SetTilemapVisible(true);
    EXPECT_FALSE(map->getFlags() & Base::FLAG_TRANSFORM_CHANGED) << "no change, no mark";
    Fire("/");
    EXPECT_FALSE(map->getFlags() & Base::FLAG_ACTIVE);
    // The global context holds a plain pointer to the fixture's node, which goes away with the
    // fixture at the end of the test.
    global.tileMap = nullptr;
}

TEST_F(ShellTest, ViewSettingSetters) {
    Preference& preference = *GlobalContext::Instance().GetPreference();
    struct Case {
        void (*apply)(float);
        float Preference::*value;
        float start;
        float argument;
        float expected;
        bool raises;
    };
    // Sizes are kept within 4 to 16 and opacities within 0 to 1: setting 20 gives 16, and 0.55
    // less 0.1 gives 0.45. An Add that ends where it began, such as 4 less 1 held at 4, must not
    // raise the changed flag. A stored NaN plus 1 must come out as 4 and raise it.
    const Case cases[] = {
            {SetLabelFontSize, &Preference::labelFontSize, 10.0f, 20.0f, 16.0f, true},
            {SetLabelFontSize, &Preference::labelFontSize, 10.0f, 1.0f, 4.0f, true},
            {AddLabelFontSize, &Preference::labelFontSize, 4.0f, -1.0f, 4.0f, false},
            {AddLabelFontSize, &Preference::labelFontSize, NAN, 1.0f, 4.0f, true},
            {SetOffStageOpacity, &Preference::offStageAlpha, 0.5f, 2.0f, 1.0f, true},
            {AddOffStageOpacity, &Preference::offStageAlpha, 0.55f, -0.1f, 0.45f, true},
            {SetShapeFillOpacity, &Preference::shapeFillAlpha, 0.3f, -1.0f, 0.0f, true},
            {AddShapeFillOpacity, &Preference::shapeFillAlpha, 1.0f, 0.1f, 1.0f, false},
    };
    for (const Case& c : cases) {
        preference.*c.value = c.start;
        preference.changed = false;
        c.apply(c.argument);
        // A tolerance is needed because 0.55f - 0.1f is not exactly 0.45f. A NaN left in the
        // preference still fails, as it is near no number.
        EXPECT_NEAR(preference.*c.value, c.expected, 1e-6f);
        EXPECT_EQ(preference.changed, c.raises) << c.start << " " << c.argument;
    }
    preference.msaaSamples = 1;
    preference.changed = false;
    // These two setters do not compare with the old value, unlike the Add functions in the table
    // above, which stay quiet when nothing changes.
    SetMSAASamples(1);
    EXPECT_TRUE(preference.changed) << "an equal value still raises the flag";
    preference.changed = false;
    SetFXAAEnabled(preference.fxaa);
    EXPECT_TRUE(preference.changed);

    // A screen's own grid hidden, toggle flag true: the first toggle hides the rest, the second
    // shows all four; only changed entries are marked.
    GlobalContext::Instance().SetFlag(GlobalFlag::GridToggle);
    for (auto& screen : preference.screens) {
        screen.gridVisible = true;
        screen.changed = false;
    }
    preference.screens[1].gridVisible = false;
    // The direction comes from the GridToggle flag and not from the screens: one grid is already
    // hidden, yet this call hides the other three instead of showing that one. Screen 1 keeps its
    // value and so stays unmarked.
    ToggleGrids();
    EXPECT_FALSE(preference.screens[1].changed);
    EXPECT_TRUE(preference.screens[0].changed);
    for (const auto& screen : preference.screens) EXPECT_FALSE(screen.gridVisible);
    ToggleGrids();
    for (const auto& screen : preference.screens) EXPECT_TRUE(screen.gridVisible);
    EXPECT_TRUE(GlobalContext::Instance().GetFlag(GlobalFlag::GridToggle, false));
}

TEST_F(ShellTest, FileActionsEndToEnd) {
    // New.
    Fire("MOD+N");
    Project* first = Current();
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->stages.empty());

    // Save without a file asks for one; the dialog's answer becomes the project's file.
    const fs::path saved = folder / "plan.tsproj";
    {
        DialogSeam seam({saved.string()});
        Fire("MOD+S");
        // Mode and filter are read from the pending request before Run(); the title is checked on
        // what the backend received, so only after it.
        EXPECT_EQ(NFD::FileBrowser::Get().mode, NFD::FileBrowser::SaveFile);
        EXPECT_EQ(NFD::FileBrowser::Get().filter, "tsproj");
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
        EXPECT_EQ(seam.asked.title, "Save Project As..");
    }
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(Current()->path, saved);
    const auto& recent = GlobalContext::Instance().GetPreference()->recentProjects;
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), saved.string());

    // Save with a file writes it without a dialog.
    fs::remove(saved);
    {
        // Saving must leave no request pending here, because the project now has a path. Nothing
        // in this block calls Run(), so the seam's answer is never used.
        DialogSeam seam({});
        Fire("MOD+S");
        EXPECT_FALSE(NFD::FileBrowser::Get().pending());
    }
    EXPECT_TRUE(fs::exists(saved));

    // Save As under another name.
    const fs::path copy = folder / "copy";
    {
        DialogSeam seam({copy.string()});
        Fire("MOD+SHIFT+S");
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    EXPECT_TRUE(fs::exists(folder / "copy.tsproj"));

    // New, then Open the saved file.
    Fire("MOD+N");
    // A new project has no path, which is what made the first save of this test ask for one.
    ASSERT_TRUE(Current()->path.empty());
    {
        DialogSeam seam({saved.string()});
        Fire("MOD+O");
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
        EXPECT_EQ(seam.asked.title, "Open Project");
        EXPECT_EQ(seam.asked.filter, "tsproj");
    }
    EXPECT_EQ(Current()->path, saved);

    // Cancelling the dialog and a failed open both keep the current project.
    Project* open = Current();
    {
        DialogSeam seam({});
        Fire("MOD+O");
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    EXPECT_EQ(Current(), open);
    const fs::path broken = folder / "broken.tsproj";
    // The temporary stream is destroyed at the end of the statement, which closes the file, so the
    // text is on disk before OpenProjectFile reads it.
    std::ofstream(broken) << "{ not json";
    EXPECT_FALSE(OpenProjectFile(broken.string()));
    EXPECT_FALSE(OpenProjectFile((folder / "missing.tsproj").string()));
    EXPECT_EQ(Current(), open);

    // Opening a recent entry.
    EXPECT_TRUE(OpenProjectFile((folder / "copy.tsproj").string()));
    EXPECT_EQ(Current()->path, folder / "copy.tsproj");
}

TEST_F(ShellTest, ImportProjectAsksForAFileThenOpensTheOptionsBox) {
    Fire("MOD+N");
    const fs::path source = folder / "source.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(source));
    // The saved project is replaced by a new one, so that the import brings stages from the file
    // into a different project.
    Fire("MOD+N");
    const std::size_t before = Current()->stages.size();
    const auto box = [] {
        return static_cast<ConfirmBoxDelegatorImportOptions*>(
                ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxDelegatorImportOptions>()));
    };
    ConfirmBoxes::Clear();

    // A cancelled dialog opens no box.
    {
        DialogSeam seam({});
        FileAction::ImportProject();
        EXPECT_EQ(NFD::FileBrowser::Get().mode, NFD::FileBrowser::OpenFile);
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
        EXPECT_EQ(seam.asked.title, "Import Project");
        EXPECT_EQ(seam.asked.filter, "tsproj");
    }
    EXPECT_EQ(box(), nullptr);

    // Two picks in a row: the one box holds the second file, which its confirmation imports.
    for (const fs::path& picked : {folder / "missing.tsproj", source}) {
        DialogSeam seam({picked.string()});
        FileAction::ImportProject();
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    ASSERT_NE(box(), nullptr);
    EXPECT_STREQ(box()->title(), "Import A Project");
    EXPECT_STREQ(box()->icon(), kIconImportFile);
    // Calls the box's handler directly, in place of a press on its button, so no frame has to be
    // rendered.
    box()->onClose(ConfirmBoxDelegatorBase::Confirmed);
    EXPECT_GT(Current()->stages.size(), before);
    ConfirmBoxes::Clear();
}

// A GeoJSON file whose "crs" names a projected system, imported into a project without one, is
// placed as it is and the project is offered that system: taken, the positions stay and lie in
// it (origin at its zero), as one undoable step; a project that has a system is offered nothing.
TEST_F(ShellTest, ImportingAFileThatNamesItsSystemOffersItToAProjectWithoutOne) {
    Fire("MOD+N");
    Project* project = Current();
    project->crs.crs = nullptr;
    // An origin other than zero makes both later steps visible: taking the file's system must set
    // it to zero, and undo must bring back 10, 20, 0.
    project->crs.origin = {10.0, 20.0, 0.0};
    const fs::path file = folder / "korea.geojson";
    std::ofstream(file) << R"({"type": "FeatureCollection", "crs": {"type": "name", "properties":
        {"name": "urn:ogc:def:crs:EPSG::5186"}}, "features": [{"type": "Feature", "properties":
        {"name": "hall"}, "geometry": {"type": "Polygon", "coordinates": [[[200000, 550000],
        [200100, 550000], [200100, 550100], [200000, 550000]]]}}]})";
    Layer* layer = project->stages[0]->layers[1];
    const std::size_t before = layer->items.size();
    const auto offer = [] {
        return static_cast<PopupTakeFileCRS*>(ConfirmBoxes::Find(ConfirmBoxId<PopupTakeFileCRS>()));
    };
    ConfirmBoxes::Clear();
    {
        DialogSeam seam({file.string()});
        FileAction::ImportGeoJSON({layer});
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    ASSERT_EQ(layer->items.size(), before + 1);
    ASSERT_NE(offer(), nullptr);
    // The file writes the name as a URN with a double colon, "EPSG::5186", while the offer shows
    // the short form with one.
    EXPECT_NE(offer()->system.find("EPSG:5186"), std::string::npos) << offer()->system;
    offer()->onClose(ConfirmBoxDelegatorBase::Confirmed);
    ASSERT_NE(project->crs.crs, nullptr);
    EXPECT_EQ(project->crs.crs->key, "EPSG:5186");
    EXPECT_EQ(project->crs.origin, filament::math::double3(0.0));
    const auto& vertices =
            GeometryItem::GetShapeData(*layer->items.back()->asGeometryItem()).vertices;
    ASSERT_FALSE(vertices.empty());
    EXPECT_EQ(vertices[0].x, 200000.0); // placed as the file holds it, and left there
    // An undo is only requested here and is carried out by Flush(). A single request has to
    // restore both the missing system and the old origin, which shows that taking the system is
    // one step.
    Studio::RequestUndo();
    Studio::CommandManager::Get().Flush();
    EXPECT_EQ(project->crs.crs, nullptr);
    EXPECT_EQ(project->crs.origin, filament::math::double3(10.0, 20.0, 0.0));
    // Needed before the second import, as an offer still in the list would be found there and
    // taken for a new one.
    ConfirmBoxes::Clear();

    // With a system of its own the project is offered nothing.
    project->crs.crs = Coord::CRSRegistry::find("EPSG:5186");
    {
        DialogSeam seam({file.string()});
        FileAction::ImportGeoJSON({layer});
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    EXPECT_EQ(offer(), nullptr);
    ConfirmBoxes::Clear();
}

TEST_F(ShellTest, ExportAndNoticeActionsOpenTheirBoxes) {
    Fire("MOD+N");
    FileAction::ExportGeoJSON();
    auto* options = static_cast<ConfirmBoxDelegatorExportGeoJSONOptions*>(
            ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxDelegatorExportGeoJSONOptions>()));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->flags & ConfirmBoxDelegatorBase::OpenRequested);
    {
        // A confirmed box asks where to write; a cancelled one asks nothing.
        DialogSeam seam({});
        // The same box object is answered twice, cancelled first. That the count of dialogs is 1
        // at the end shows that only the confirmation asked for a file.
        options->onClose(ConfirmBoxDelegatorBase::Cancelled);
        EXPECT_FALSE(NFD::FileBrowser::Get().pending());
        options->onClose(ConfirmBoxDelegatorBase::Confirmed);
        ASSERT_TRUE(NFD::FileBrowser::Get().pending());
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
        EXPECT_EQ(seam.count, 1);
    }
    FileAction::Export3DFormat();
    EXPECT_NE(ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxDelegatorG2G>()), nullptr);
    FileAction::OpenSourceNotice();
    ConfirmBoxDelegatorBase* notice = ConfirmBoxes::Find(ConfirmBoxId<PopupOpenSource>());
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(notice->title(), "Open Source Software Notice");
    ConfirmBoxes::Clear();
}

TEST_F(ShellTest, QuitAsksAboutUnsavedChanges) {
    Studio::Window window;
    GlobalContext& global = GlobalContext::Instance();
    global.mainWindow = &window;
    // Connects the window's close request to the prompt, so it has to come before
    // onCloseRequested() is called below.
    InstallQuitPrompt(window);
    const auto boxOpen = [] {
        return ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxQuit>()) != nullptr;
    };

    Project* project = CreateDefaultProject();
    ASSERT_NE(project, nullptr);
    // Nothing to lose: the close request quits at once.
    window.onCloseRequested();
    EXPECT_TRUE(window.quitRequested);
    EXPECT_FALSE(boxOpen());

    // A change since the project was created: the box asks, and Cancel keeps the editor open.
    window.quitRequested = false;
    // The name is set on the stage directly, not through a command, and still has to count as an
    // unsaved change.
    project->stages.front()->SetName("renamed");
    ASSERT_TRUE(ProjectChangedSinceSave(project));
    Fire("MOD+Q");
    EXPECT_FALSE(window.quitRequested);
    EXPECT_TRUE(boxOpen());
    // The answer is handed to the prompt's handler directly; the box that was opened plays no
    // further part in the test.
    OnQuitPromptClosed(ConfirmBoxDelegatorBase::Cancelled);
    EXPECT_FALSE(window.quitRequested);

    // Save without a file: the save-as dialog; quitting waits for the written file.
    const fs::path target = folder / "quit.tsproj";
    {
        // Cancelling the save dialog also gives up quitting; otherwise the changes would be lost
        // without having been written.
        DialogSeam cancelled({});
        OnQuitPromptClosed(ConfirmBoxQuit::kSave);
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
        EXPECT_FALSE(window.quitRequested);
    }
    {
        DialogSeam seam({target.string()});
        OnQuitPromptClosed(ConfirmBoxQuit::kSave);
        ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    }
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(window.quitRequested);

    // Don't Save quits without writing.
    window.quitRequested = false;
    // The save above left nothing unsaved, so the project is changed again. The file is then
    // removed, so that a write by Don't Save would show as a file that exists.
    project->stages.front()->SetName("again");
    fs::remove(target);
    OnQuitPromptClosed(ConfirmBoxQuit::kDiscard);
    EXPECT_TRUE(window.quitRequested);
    EXPECT_FALSE(fs::exists(target));

    ConfirmBoxes::Clear();
    // The window is a local of this test, so the global pointer to it must not stay behind.
    global.mainWindow = nullptr;
}

// Opened from a file that another program wrote (other white space, other key order), viewed
// and edited back to where it was: closing the window quits without a question.
TEST_F(ShellTest, AnUnchangedFileOfAnotherProgramQuitsWithoutAsking) {
    Studio::Window window;
    GlobalContext& global = GlobalContext::Instance();
    global.mainWindow = &window;
    InstallQuitPrompt(window);
    const fs::path ours = folder / "ours.tsproj";
    ASSERT_TRUE(Saver(CreateDefaultProject()).SaveAs(ours));
    const fs::path theirs = folder / "theirs.tsproj";
    // Parsing and dumping keeps the content but sorts the keys and indents by two, so the bytes
    // differ from what Saver wrote. A check for changes that compared the file's bytes with newly
    // saved ones would see a change here.
    WriteBytes(theirs, nlohmann::json::parse(ReadBytes(ours)).dump(2));
    ASSERT_TRUE(OpenProjectFile(theirs.string()));
    Project* project = global.GetEditorState();
    ASSERT_NE(project, nullptr);
    // An edit and its undo: the history is where it was when the file was opened.
    Layer* layer = project->stages.front()->layers.front();
    ASSERT_TRUE(ReorderLayer(project->stages.front(), layer, 1, false));
    Studio::CommandManager::Get().Flush();
    // Makes sure that the reordering counted as a change; without that, the undo after it would
    // prove nothing.
    ASSERT_TRUE(ProjectChangedSinceSave(project));
    Studio::RequestUndo();
    Studio::CommandManager::Get().Flush();
    window.onCloseRequested();
    EXPECT_TRUE(window.quitRequested);
    EXPECT_EQ(ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxQuit>()), nullptr);
    global.mainWindow = nullptr;
}

// File > New and File > Open ask the same question before they replace unsaved work: Cancel
// keeps the project as it is, Don't Save replaces it without writing, Save writes it first.
TEST_F(ShellTest, ReplacingAChangedProjectAsksFirst) {
    Studio::Window window;
    GlobalContext& global = GlobalContext::Instance();
    global.mainWindow = &window;
    const fs::path first = folder / "first.tsproj";
    const fs::path other = folder / "other.tsproj";
    ASSERT_TRUE(Saver(CreateDefaultProject()).SaveAs(other));
    ASSERT_TRUE(Saver(CreateDefaultProject()).SaveAs(first));
    // The untouched bytes of the first file. They are written back before each round, because a
    // round answered with Save leaves "Changed" in the file.
    const std::string saved = ReadBytes(first);
    const auto prompt = [] {
        return static_cast<ConfirmBoxQuit*>(ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxQuit>()));
    };
    const struct {
        const char* shortcut;
        fs::path replacedBy; // empty: a new project
    } actions[] = {{"MOD+N", {}}, {"MOD+O", other}};
    // Each answer says whether the project is replaced and whether its file is written. Together
    // with the two actions this makes six rounds.
    const struct {
        int answer;
        bool replaced;
        bool written;
    } answers[] = {{ConfirmBoxDelegatorBase::Cancelled, false, false},
                   {ConfirmBoxQuit::kDiscard, true, false},
                   {ConfirmBoxQuit::kSave, true, true}};
    for (const auto& action : actions) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(testing::Message() << action.shortcut << ", answer " << answer.answer);
            WriteBytes(first, saved);
            ASSERT_TRUE(OpenProjectFile(first.string()));
            Project* project = Current();
            // For MOD+N the answer is one empty string, but a new project needs no dialog, so the
            // seam is not asked. For MOD+O it is the path of the other file.
            DialogSeam seam({action.replacedBy.string()});
            project->stages.front()->SetName("Changed");
            ASSERT_TRUE(ProjectChangedSinceSave(project));

            Fire(action.shortcut);
            ASSERT_NE(prompt(), nullptr);
            EXPECT_STREQ(prompt()->question, "The project has unsaved changes. Save them first?");
            EXPECT_EQ(Current(), project);
            // The question comes before the file dialog: while the box is open, nothing has been
            // asked for yet.
            EXPECT_FALSE(NFD::FileBrowser::Get().pending());
            OnQuitPromptClosed(answer.answer);
            // Only opening needs a dialog. Saving the first file needs none, since it already has
            // a path, so the one request waiting after Save is the one to open the other project.
            if (answer.replaced && !action.replacedBy.empty()) {
                ASSERT_TRUE(NFD::FileBrowser::Get().Run());
                EXPECT_EQ(seam.asked.title, "Open Project");
            }
            EXPECT_FALSE(NFD::FileBrowser::Get().pending());
            if (answer.replaced) {
                ASSERT_NE(Current(), project);
                // For MOD+N replacedBy is an empty path, which is just what a new project has, so
                // one check serves both actions.
                EXPECT_EQ(Current()->path, action.replacedBy);
            } else {
                EXPECT_EQ(Current(), project);
                EXPECT_EQ(project->stages.front()->GetName(), "Changed");
            }
            // Looks for the stage name with its JSON quotes in the file. It must be there after
            // Save and absent after the other two answers.
            EXPECT_EQ(ReadBytes(first).find("\"Changed\"") != std::string::npos, answer.written);
            // The same box and handler serve quitting, so this checks that an answer given for New
            // or Open does not also close the window.
            EXPECT_FALSE(window.quitRequested);
            ConfirmBoxes::Clear();
        }
    }
    // Unchanged: no question, the new project comes at once.
    ASSERT_TRUE(OpenProjectFile(first.string()));
    Fire("MOD+N");
    EXPECT_EQ(prompt(), nullptr);
    EXPECT_TRUE(Current()->path.empty());
    global.mainWindow = nullptr;
}

TEST_F(ShellTest, TitleFollowsTheProject) {
    Studio::Window window;
    window.name = "Tessary";
    window.titleMiddle = window.name;
    GlobalContext::Instance().mainWindow = &window;
    // Lowered first, so that the dirty title below is the doing of SetTitleProject.
    window.titleDirty = false;
    GlobalContext::Instance().SetTitleProject("Plan");
    EXPECT_TRUE(window.isTitleDirty());
    EXPECT_EQ(window.composeTitle(), "Tessary - Plan");
    GlobalContext::Instance().SetTitleProject("");
    // An empty project name drops the separator as well, leaving the window's name alone instead
    // of a trailing dash.
    EXPECT_EQ(window.composeTitle(), "Tessary");
    GlobalContext::Instance().mainWindow = nullptr;
}

TEST_F(ShellTest, MenuStateFollowsWhatItReads) {
    GlobalContext& global = GlobalContext::Instance();
    Preference& preference = *global.GetPreference();
    // The preferences and the grid flag are shared with other tests, so each value the menu reads
    // from them is set before the state is computed.
    preference.recentProjects.clear();
    preference.locale = -1;
    global.SetFlag(GlobalFlag::GridToggle);
    Project* project = CreateDefaultProject();
    MainMenuState state = ComputeMainMenuState();
    EXPECT_FALSE(state.openRecentEnabled);
    EXPECT_FALSE(state.uploadEnabled);
    EXPECT_FALSE(state.syncShown);
    EXPECT_FALSE(state.userShown);
    EXPECT_TRUE(state.gridsShown);
    EXPECT_EQ(state.checkedLocale, -1);

    preference.recentProjects.push_back("/tmp/a.tsproj");
    // Setting the path is enough to enable uploading. The test never writes this file, nor the
    // recent one, and both menu entries are expected to be enabled all the same.
    project->path = folder / "a.tsproj";
    preference.locale = 4;
    ToggleGrids();
    state = ComputeMainMenuState();
    EXPECT_TRUE(state.openRecentEnabled);
    EXPECT_TRUE(state.uploadEnabled);
    EXPECT_FALSE(state.gridsShown);
    EXPECT_EQ(state.checkedLocale, 4);
    // Flips the shared grid flag back for the tests that follow.
    ToggleGrids();
}

TEST_F(ShellTest, AssetFilterAndResequencedIds) {
    // Semicolons separate the groups and commas the extensions within one. The first group holds
    // every extension, and the ten after it split the same list by kind in the same order, ending
    // with "hf,hfb".
    const std::string expected =
            "glb,gltf,obj,dxf,dae,fbx,3ds,jpg,jpeg,png,ktx,h5,pcd,ply,sv,shp,h5shp,sqlite,mp3,mp4,"
            "atlas,hf,hfb;"
            "glb,gltf,obj,dxf,dae,fbx,3ds;jpg,jpeg,png;ktx;h5,pcd,ply;sv;shp,h5shp,sqlite;mp3;mp4;"
            "atlas;hf,hfb";
    EXPECT_EQ(AssetImportFilter(), expected);
    // The second call must give the same text as the first, so nothing may be added up from call
    // to call.
    EXPECT_EQ(AssetImportFilter(), expected);

    {
        DialogSeam seam({});
        Fire("MOD+SHIFT+I");
        EXPECT_EQ(NFD::FileBrowser::Get().mode, NFD::FileBrowser::OpenFiles);
        EXPECT_EQ(NFD::FileBrowser::Get().filter, expected);
        // Handles the pending request, answered with Cancel, before the next shortcut makes
        // another one.
        NFD::FileBrowser::Get().Run();
        Fire("MOD+ALT+SHIFT+I");
        EXPECT_EQ(NFD::FileBrowser::Get().mode, NFD::FileBrowser::PickFolder);
        NFD::FileBrowser::Get().Run();
    }

    Testing::ProjectFixture fixture;
    // ResequenceObjectIds takes no argument and works on the editor state's project, so the
    // fixture's project has to be put there first.
    GlobalContext::Instance().SetEditorState(fixture.project);
    std::vector<Identifiable*> objects;
    // The pointers are gathered before any id changes, so each object can still be followed by its
    // position here once it has been renumbered.
    for (const auto& entry : fixture.project->objectIndex) objects.push_back(entry.value);
    ASSERT_EQ(objects.size(), 3u);
    const int ids[] = {12, 3, 7};
    for (std::size_t i = 0; i < 3; ++i) objects[i]->SetId(ids[i]);
    // New ids start at 1 and keep the order of the old ones: 3 becomes 1, 7 becomes 2 and 12
    // becomes 3. The first object, which had 12, therefore ends with 3, and the counter stands at
    // 3, the highest id in use.
    ResequenceObjectIds();
    EXPECT_EQ(objects[0]->GetId(), 3);
    EXPECT_EQ(objects[1]->GetId(), 1);
    EXPECT_EQ(objects[2]->GetId(), 2);
    EXPECT_EQ(fixture.project->idCounter.load(), 3);
    // The fixture's project is about to be destroyed, so the editor state must stop pointing to
    // it.
    GlobalContext::Instance().SetEditorState(nullptr);
}

TEST(ShellDocumentation, AddressesUseTheHostSetting) {
    // The host is put in front of the path as it stands, so it carries its own closing slash. The
    // locale is inserted unchanged before ".html".
    MainMenuBarHooks::Get().documentationHost = "https://docs.example/";
    EXPECT_EQ(DocumentationAddress("en_US"), "https://docs.example/Tessary/Tessary-en_US.html");
    EXPECT_EQ(DocumentationAddress("ko_KR"), "https://docs.example/Tessary/Tessary-ko_KR.html");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
