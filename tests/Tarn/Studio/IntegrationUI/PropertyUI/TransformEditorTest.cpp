// The multi-selection transform editor driven through a headless Dear ImGui: typed values go
// to every selected item as one history entry.

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Studio/Command/CommandBatch.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/TransformEditor.h"

namespace Tarn::Studio::IntegrationUI::Testing {
namespace {

using namespace filament::math;

// Slot in io.KeysDown that stands for Enter; the constructor maps ImGuiKey_Enter to it, so setting
// KeysDown[1] reads as that key.
constexpr int kEnter = 1;

class TransformEditorTest : public ::testing::Test, public ProjectFixture {
protected:
    TransformEditorTest() {
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnter;
        CommandManager::Get().Reset();
        GlobalContext::Instance().SetEditorState(project);
        // The models differ in every translation component, in the rotation about X and in the X
        // scale. Model 1 sits at (1, 11, 21), turned 0.2 radians and scaled by 2 along X, so a
        // value copied from another model would show.
        for (int i = 0; i < 3; ++i) {
            models[i] = AddItem<ModelItem>("M" + std::to_string(i));
            models[i]->setTransform(mat4::translation(double3(i, 10 + i, 20 + i)) *
                                    mat4::rotation(0.1 * (i + 1), double3(1, 0, 0)) *
                                    mat4::scaling(double3(1 + i, 1, 1)));
            project->selection.Add(models[i]);
        }
    }
    // Runs before the members and the ProjectFixture base are destroyed, so the global context
    // drops its project pointer while the project still exists.
    ~TransformEditorTest() override {
        GlobalContext::Instance().SetEditorState(nullptr);
        CommandManager::Get().Reset();
    }

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("host", nullptr,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
        editor.refresh(false);
        // Overwritten on each frame, so a test sees only the result of the last one.
        committed = editor.render();
        ImGui::End();
        ImGui::Render();
    }
    // Clicks into field i (one frame pressed, one released).
    void clickField(int field) {
        const ImGuiStyle& style = ImGui::GetStyle();
        // Centre of row `field`, counting from 0. With padding 8, frame height 19 and spacing 4,
        // field 1 lies at 8 + 23 + 9.5 = 40.5. ImGui sets the font size in NewFrame, so a frame
        // must have run before this is computed.
        const float y = style.WindowPadding.y +
                        field * (ImGui::GetFrameHeight() + style.ItemSpacing.y) +
                        ImGui::GetFrameHeight() / 2;
        click(ImVec2(40, y));
    }
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        // ImGui detects a click from the change between frames, so press and release each need
        // their own.
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    // Needs a field made active by an earlier click. The text is consumed in one frame and Enter
    // in the next, which leaves `committed` holding the result of the Enter frame; the release is
    // seen by whichever frame follows.
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
        ImGui::GetIO().KeysDown[kEnter] = true;
        frame();
        ImGui::GetIO().KeysDown[kEnter] = false;
    }

    // Declared before the editor, so the ImGui context is created first and destroyed last. It
    // also exists by the time the constructor body touches the IO.
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    TransformEditor editor;
    ModelItem* models[3] = {};
    bool committed = false;
};

TEST_F(TransformEditorTest, TypedTranslationGoesToEveryItemAsOneEntry) {
    frame();
    ASSERT_EQ(editor.entries.size(), 3u);
    // The mask starts empty even though all three models share a Y and Z scale of 1.
    EXPECT_EQ(editor.sameMask, 0u);
    mat4 before[3];
    for (int i = 0; i < 3; ++i) before[i] = models[i]->transform();

    clickField(1);
    type("5");
    EXPECT_TRUE(committed);
    // Bit 1 (1 << 1 = 0x2) belongs to field 1, the Y translation.
    EXPECT_EQ(editor.sameMask, 0x2u);
    EXPECT_EQ(editor.shared.translation.y, 5.0);
    for (int i = 0; i < 3; ++i) {
        const mat4 m = models[i]->transform();
        EXPECT_NEAR(m[3].y, 5.0, 1e-12);
        EXPECT_NEAR(m[3].x, double(i), 1e-12);
        EXPECT_NEAR(m[3].z, 20.0 + i, 1e-12);
        // Column 0 is the X axis times the X scale, so its length is 1 + i. In the next check,
        // column 1 row 2 is the sine of the X rotation, as the Y scale is 1.
        EXPECT_NEAR(length(m[0].xyz), 1.0 + i, 1e-12) << "own scale kept";
        EXPECT_NEAR(m[1][2], before[i][1][2], 1e-12) << "own rotation kept";
    }
    // The new transforms are readable before this flush, but the history is checked only after it.
    CommandManager::Get().Flush();
    ASSERT_EQ(CommandManager::Get().History().Size(), 1);
    auto* batch = dynamic_cast<CommandBatch*>(CommandManager::Get().History().Current()->command);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->Children().size(), 3u);
    EXPECT_STREQ(batch->name(), "Item - Transform");

    frame();
    EXPECT_EQ(editor.sameMask, 0x2u) << "the committed field keeps showing its value";
    // Undo gives back every transform.
    RequestUndo();
    CommandManager::Get().Flush();
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(models[i]->transform()[c][r], before[i][c][r], 1e-12);
    }

    // A new selection forgets the fields.
    project->selection.Select(models[0]);
    // The editor notices the changed selection in the refresh at the start of this frame.
    frame();
    EXPECT_EQ(editor.sameMask, 0u);
    EXPECT_EQ(editor.entries.size(), 1u);
}

TEST_F(TransformEditorTest, RotationAboutZKeepsTheOtherAngles) {
    frame();
    // Fields 3 to 5 are the rotation angles, so 5 is the one about Z.
    clickField(5);
    type("90");
    for (int i = 0; i < 3; ++i) {
        Tarn::Impl::TRS trs;
        trs.fromMatrix(models[i]->transform());
        EXPECT_NEAR(trs.euler.z, 90.0, 1e-9) << i;
        // The matrices were built in radians while the angles read here are in degrees: for i = 1,
        // 0.2 * 57.2958 is about 11.459.
        EXPECT_NEAR(trs.euler.x, 0.1 * (i + 1) * 57.29577951308232, 1e-9) << i;
        EXPECT_NEAR(trs.euler.y, 0.0, 1e-9) << i;
    }
}

TEST_F(TransformEditorTest, OpeningAFieldWithoutTypingChangesNothing) {
    frame();
    clickField(2);
    click(ImVec2(300, 380)); // elsewhere: the field loses focus unedited
    EXPECT_FALSE(committed);
    EXPECT_EQ(editor.sameMask, 0u);
    // Checked before the flush, so that a queued command cannot go unnoticed.
    EXPECT_TRUE(CommandManager::Get().Pending().empty());
    // Depth 0 means that losing focus left no batch open.
    EXPECT_EQ(CommandManager::Get().BatchDepth(), 0);
    CommandManager::Get().Flush();
    EXPECT_EQ(CommandManager::Get().History().Size(), 0);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI::Testing
