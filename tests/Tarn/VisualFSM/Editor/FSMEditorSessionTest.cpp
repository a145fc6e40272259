// The state-machine editor window driven as an author drives it, through the pointer and the
// keyboard, frame by frame on an ImGui context without a display: add two states with Z, connect
// them by dragging, choose the trigger, undo and redo with Ctrl+Z and Ctrl+Y, export, and read
// the file back.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/Editor/FileAction.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"
#include "Tarn/VisualFSM/Editor/SaveLoadEditor.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"
#include "Tarn/VisualFSM/Editor/ViewOperations.h"

using namespace Tarn::VisualFSM;
using Tarn::Studio::ShortcutManager;
using Tarn::Studio::Testing::HeadlessImGui;

namespace {

// Both values are used as indexes into io.KeysDown by frame().
constexpr int kScancodeY = 28;
constexpr int kScancodeZ = 29;

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override {
        // Declares that the renderer honours vertex offsets, so ImGui may build meshes of more
        // than 65,535 vertices with 16-bit indices.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        // There is no real window that could hold the focus, so the check is replaced by a
        // constant yes until TearDown() removes it.
        ShortcutManager::SetFocusCheck([] { return true; });
        FSMHistory().Reset();
        FSMProject* seed = nullptr;
        nlohmann::ordered_json saved;
        // A one-machine document as the editor itself writes it.
        seed = new FSMProject();
        seed->flagSet = std::make_unique<FlagSet>();
        seed->createFSM("door", Tarn::UUID{}, 1);
        ASSERT_TRUE(SaveFSMProject(seed, saved, 4));
        // The seed can go before loading, since the window receives only JSON text and shares
        // nothing with it.
        delete seed;
        window().open = true;
        // The trip through text works as reading a file would, and also turns the ordered_json
        // into the plain json passed to load().
        ASSERT_TRUE(window().load(nlohmann::json::parse(saved.dump())));
        // The current node editor is looked up only after the window has drawn a few frames.
        for (int i = 0; i < 3; ++i) frame(ImVec2(5, 5), false);
        editor = NodeEditor::Current();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        // The window, the dialogs and the history are shared by all tests in the process, so each
        // is put back here for the next one.
        window().open = false;
        Tarn::Studio::ConfirmBoxes::Clear();
        FSMHistory().Reset();
        ShortcutManager::SetFocusCheck(nullptr);
        // Removing a path that does not exist is no error, so tests that export nothing need no
        // special case.
        std::filesystem::remove(exported);
    }
    static EditorWindow& window() { return GetFSMEditorWindow(); }
    FSM* machine() const { return window().editor->project->currentFSM(); }

    // Writes the input state straight into ImGui's IO before NewFrame(), which derives presses and
    // releases by comparing it with the frame before. A key of -1 means that no key is held.
    void frame(ImVec2 mouse, bool down, int key = -1, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        // Releases the key of the previous frame, so a key stays down only as long as the caller
        // keeps passing it.
        for (bool& held : io.KeysDown) held = false;
        if (key >= 0) io.KeysDown[key] = true;
        ImGui::NewFrame();
        window().render();
        Tarn::Studio::RenderConfirmBoxes();
        ImGui::Render();
    }
    void press(ImVec2 mouse, int key, bool ctrl = false) {
        frame(mouse, false, key, ctrl);
        frame(mouse, false);
        frame(mouse, false); // the queued command runs at the next frame's flush
    }
    // The first frame hovers with the button up, so that the press is seen to begin at the
    // starting point. The button is then held during the jump and released at the target, and the
    // last frame lets the queued command run.
    void drag(ImVec2 from, ImVec2 to) {
        frame(from, false);
        frame(from, true);
        frame(to, true);
        frame(to, false);
        frame(to, false);
    }
    ImVec2 pin(int attribute) const {
        ImVec2 position(-1, -1);
        // EXPECT is used because ASSERT needs a function returning void; a failed lookup still
        // marks the test as failed.
        EXPECT_TRUE(editor->pinPosition(attribute, &position));
        return position;
    }

    HeadlessImGui imgui{ImVec2(1400, 900)};
    NodeEditor* editor = nullptr;
    // The process id in the name keeps test processes running side by side from sharing a file.
    std::string exported = (std::filesystem::temp_directory_path() /
                            ("fsm-session-" + std::to_string(::getpid()) + ".json"))
                                   .string();
};

TEST_F(EditorSession, AddConnectTriggerUndoRedoAndExportReadsBackTheSameMachine) {
    ASSERT_NE(machine(), nullptr);
    ImVec2 origin = editor->canvasMin();
    // Points are taken relative to the canvas corner, so they do not depend on how the panels
    // around it are laid out.
    ImVec2 first(origin.x + 300, origin.y + 200);
    ImVec2 second(origin.x + 650, origin.y + 350);
    press(first, kScancodeZ);
    press(second, kScancodeZ);
    ASSERT_EQ(machine()->states.size(), 2u);
    State* a = machine()->states[0];
    State* b = machine()->states[1];
    EXPECT_NE(a->x, b->x);

    // A state without transitions offers output pin 0 as its free pin.
    drag(pin(OutputAttributeId(a->id, 0)), pin(InputAttributeId(b->id)));
    ASSERT_EQ(machine()->links.size(), 1u);
    Transition* link = machine()->links.begin()->second;
    EXPECT_EQ(link->link, (Link{a->id, 0, b->id, kInputPin}));
    link->setTrigger("On Tapped"); // what the trigger combo of its panel does
    // Two added states and one link make three; the trigger set directly on the link adds no
    // entry.
    EXPECT_EQ(FSMHistory().History().Size(), 3);

    press(ImVec2(origin.x + 50, origin.y + 600), kScancodeZ, true); // Ctrl+Z: the link goes
    EXPECT_TRUE(machine()->links.empty());
    press(ImVec2(origin.x + 50, origin.y + 600), kScancodeY, true); // Ctrl+Y: it comes back
    ASSERT_EQ(machine()->links.size(), 1u);
    // Compares pointers: redo puts the same Transition object back, so pointers held across an
    // undo stay usable.
    EXPECT_EQ(machine()->links.begin()->second, link);

    ASSERT_TRUE(FileAction::ExportFile(window().editor, exported, 4));
    FSMProject* read = nullptr;
    std::ifstream file(exported);
    // The loader fills the pointer with a new project, which this test owns and deletes at the
    // end.
    ASSERT_TRUE(LoadFSMProject(read, nlohmann::json::parse(file)));
    FSM* back = read->findFSMByName("door");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->states.size(), 2u);
    EXPECT_EQ(back->states[0]->id, a->id);
    EXPECT_FLOAT_EQ(back->states[1]->x, b->x);
    ASSERT_EQ(back->links.size(), 1u);
    EXPECT_EQ(back->links.begin()->first, (Link{a->id, 0, b->id, kInputPin}));
    EXPECT_EQ(back->links.begin()->second->name, "On Tapped");
    delete read;
}

TEST_F(EditorSession, WheelZoomStaysWithinItsBounds) {
    ImVec2 origin = editor->canvasMin();
    ImVec2 inside(origin.x + 200, origin.y + 200);
    editor->setZoom(2.0f);
    // ImGui clears the wheel at the end of a frame, so it is set anew before each one. The zoom
    // already stands at its upper bound, and this notch must leave it there.
    ImGui::GetIO().MouseWheel = 1.0f;
    frame(inside, false);
    EXPECT_FLOAT_EQ(editor->zoom(), 2.0f);
    editor->setZoom(0.25f);
    ImGui::GetIO().MouseWheel = -1.0f;
    frame(inside, false);
    EXPECT_FLOAT_EQ(editor->zoom(), 0.25f);
    editor->setZoom(1.0f);
    ImGui::GetIO().MouseWheel = 1.0f;
    frame(inside, false);
    // One notch from 1.0 gives 1.1, which also shows that the wheel does reach the editor and that
    // the two bounds above were really tested.
    EXPECT_FLOAT_EQ(editor->zoom(), 1.1f);
}

TEST_F(EditorSession, ShortcutsFireOnlyWhileTheWindowIsHovered) {
    // The machine starts without states, so a single state added by a stray key would be noticed.
    press(ImVec2(1395, 895), kScancodeZ); // outside the window
    EXPECT_TRUE(machine()->states.empty());
}

} // namespace
