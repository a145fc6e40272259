// The right-click menus: a slider gesture of the rotation is one history entry with the net
// angle; the hierarchy menu opens for stages and groups only; the scene menu makes a labeling
// template of a selected annotation.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/Widgets/HeadlessMenu.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Menus/ContextMenus.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Core/TRS.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;

// The plan shapes of the fixture after rotating G1 and G2 by the slider values in turn, as one
// gesture.
std::string RotateBySlider(std::initializer_list<float> values) {
    CommandFixture f;
    Manager().Reset();
    Identifiable* shapes[] = {f.g1, f.g2};
    f.project->selection.Assign(shapes, 2);
    PlanRotateState& rotate = PlanRotateState::Instance();
    rotate.pivotMode = 1;
    for (float value : values) {
        rotate.change(f.project->selection, value);
        Manager().Flush();
    }
    rotate.reset();
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 1);
    std::string dump = DumpDocument(*f.project, false);
    Undo();
    EXPECT_NE(DumpDocument(*f.project, false), dump); // the one undo takes the whole gesture back
    Manager().Reset();
    return dump;
}

TEST(PlanRotateState, ASliderGestureIsOneEntryWithTheNetAngle) {
    const std::string gesture = RotateBySlider({30.0f, 10.0f});
    const std::string direct = RotateBySlider({10.0f});
    EXPECT_EQ(gesture, direct);
    EXPECT_EQ(PlanRotateState::Instance().angle, 0.0f);
    EXPECT_FALSE(PlanRotateState::Instance().active);
}

TEST(ContextMenus, TheHierarchyMenuOpensForStagesAndGroupsOnly) {
    Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
    CommandFixture f;
    DocumentContext& document = DocumentContext::Instance();
    Project* previous = document.GetCurrentProject();
    document.SetCurrentProject(f.project);
    const float rect[4] = {0, 0, 800, 600};
    auto frame = [&] {
        ImGui::NewFrame();
        RenderContextMenus(rect);
        const bool open = ImGui::IsPopupOpen("##context.menu.hierarchy");
        ImGui::Render();
        return open;
    };
    struct Case {
        Identifiable* object;
        bool opens;
    };
    const Case cases[] = {{f.l1, false}, {f.m1, false}, {f.s1, true}, {f.ga, true}};
    for (const Case& c : cases) {
        ImGui::ClosePopupsOverWindow(nullptr, false);
        frame();
        PostRequest(GlobalRequest::ItemContext, c.object, 0);
        EXPECT_EQ(frame(), c.opens) << c.object->displayName();
        // The request is consumed and the object kept as the menu's target.
        EXPECT_EQ(FindSlot(GlobalRequest::ItemContext)->object, nullptr);
        EXPECT_EQ(FindSlot(GlobalRequest::ItemContextTarget)->object, c.object);
    }
    document.SetCurrentProject(previous);
}

// A right click on the view opens the scene menu; with an annotation selected, "Import as
// Template" adds a labeling template with its class id, colour and elevation but without its
// place on the plan or its turn.
TEST(ContextMenus, ImportAsTemplateCopiesTheSelectedAnnotation) {
    Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
    CommandFixture f;
    AnnotationItem* door = f.AddTo<AnnotationItem>(f.l1, "door");
    door->classId = "Door";
    door->color = {0.5f, 0.25f, 1.0f, 1.0f};
    Tarn::Impl::TRS placed;
    placed.translation = {12.0, 2.5, -7.0};
    placed.rotation = filament::math::quat::fromAxisAngle(filament::math::double3(0, 1, 0), 0.7);
    placed.scale = {2.0, 3.0, 4.0};
    door->setTransform(placed.toMatrix());
    Identifiable* selected[] = {door};
    f.project->selection.Assign(selected, 1);
    DocumentContext& document = DocumentContext::Instance();
    Project* previous = document.GetCurrentProject();
    document.SetCurrentProject(f.project);

    const float rect[4] = {0, 0, 800, 600};
    ImGuiIO& io = ImGui::GetIO();
    auto frame = [&] {
        ImGui::NewFrame();
        RenderContextMenus(rect);
        ImGui::Render();
    };
    auto press = [&](int button, ImVec2 at) {
        io.MousePos = at;
        io.MouseDown[button] = true;
        frame();
        io.MouseDown[button] = false;
        frame();
        frame();
    };
    press(1, ImVec2(400, 300));
    ImGuiWindow* menu = Studio::Testing::InnermostMenu();
    ASSERT_NE(menu, nullptr);
    const ImGuiID entry = Studio::Testing::MenuEntryId(menu, "annotation.import");
    ASSERT_TRUE(Studio::Testing::ScanMenu(menu, frame, [&](ImGuiID hovered, bool disabled, ImVec2) {
        return hovered == entry && !disabled;
    })) << "no enabled \"Import as Template\" entry in the scene menu";
    press(0, io.MousePos);

    ASSERT_EQ(f.project->annotationPrototypes.size(), 1u);
    AnnotationItem* copy = f.project->annotationPrototypes[0];
    EXPECT_NE(copy, door);
    EXPECT_EQ(copy->classId, "Door");
    EXPECT_EQ(copy->color, door->color);
    Tarn::Impl::TRS kept;
    kept.fromMatrix(copy->transform());
    EXPECT_DOUBLE_EQ(kept.translation.x, 0.0);
    EXPECT_DOUBLE_EQ(kept.translation.y, 2.5);
    EXPECT_DOUBLE_EQ(kept.translation.z, 0.0);
    EXPECT_NEAR(kept.rotation.w, 1.0, 1e-12);
    EXPECT_NEAR(kept.scale.x, 2.0, 1e-9);
    EXPECT_NEAR(kept.scale.z, 4.0, 1e-9);
    document.SetCurrentProject(previous);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
