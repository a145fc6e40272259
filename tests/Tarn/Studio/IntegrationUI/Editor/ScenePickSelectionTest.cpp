// Picks in the views select the picked item: plain clicks select alone, Shift toggles, the layer
// lock keeps clicks inside the current layer, empty space clears the selection.
#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"

#include "Tarn/Scene/Event.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScenePickSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using Testing::ProjectFixture;

constexpr std::uint16_t kLeft = 0x1;
constexpr std::uint16_t kShiftLeft = 0x1 | 0x200; // the right-hand Shift bit alone counts too

struct PickFixture : ProjectFixture {
    PickFixture() : ProjectFixture(kLayerObject) {
        GlobalContext& global = GlobalContext::Instance();
        previousState = global.GetEditorState();
        global.SetEditorState(project);
        global.ClearFlag(GlobalFlag::LayerLock);
        a = AddItem<ModelItem>("a");
        b = AddItem<ModelItem>("b");
        other = Project::CreateItem<Layer>(project, "other");
        Layer::ApplyLayerType(other, kLayerObject);
        other->stage = stage;
        stage->layers.push_back(other);
        c = Project::CreateItem<ModelItem>(project, "c");
        c->SetParent(other);
        other->items.push_back(c);
        project->selection.currentStage = stage;
        project->selection.currentLayer = layer;
    }
    ~PickFixture() {
        GlobalContext::Instance().ClearFlag(GlobalFlag::LayerLock);
        GlobalContext::Instance().SetEditorState(previousState);
    }
    std::vector<Identifiable*> Selected() const {
        return {project->selection.selected.begin(), project->selection.selected.end()};
    }
    static Base* NodeOf(Item* item) { return item->node(); }

    Project* previousState = nullptr;
    ModelItem* a = nullptr;
    ModelItem* b = nullptr;
    ModelItem* c = nullptr;
    Layer* other = nullptr;
};

TEST(ScenePickSelection, ClicksSelectShiftTogglesAndEmptySpaceClears) {
    PickFixture f;
    ASSERT_NE(f.a->node(), nullptr);
    OnSceneItemPicked(PickFixture::NodeOf(f.a), kLeft);
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.a});
    OnSceneItemPicked(PickFixture::NodeOf(f.b), kShiftLeft);
    EXPECT_EQ(f.Selected(), (std::vector<Identifiable*>{f.a, f.b}));
    OnSceneItemPicked(PickFixture::NodeOf(f.b), kLeft); // plain click: b alone
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.b});
    OnSceneItemPicked(PickFixture::NodeOf(f.b), kShiftLeft); // the only selected one leaves
    EXPECT_TRUE(f.Selected().empty());

    OnSceneItemPicked(PickFixture::NodeOf(f.a), kLeft);
    OnSceneItemPicked(PickFixture::NodeOf(f.b), 0x2); // right button: not a selection click
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.a});
    OnSceneItemPicked(nullptr, 0x2);
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.a});
    OnSceneItemPicked(nullptr, kLeft); // empty space
    EXPECT_TRUE(f.Selected().empty());

    // A hidden item is not picked into the selection, even with Shift.
    f.b->setHidden(true);
    OnSceneItemPicked(PickFixture::NodeOf(f.b), kShiftLeft);
    EXPECT_TRUE(f.Selected().empty());
}

TEST(ScenePickSelection, LayerLockKeepsClicksInTheCurrentLayer) {
    PickFixture f;
    GlobalContext::Instance().SetFlag(GlobalFlag::LayerLock);
    OnSceneItemPicked(PickFixture::NodeOf(f.a), kLeft);
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.a});
    OnSceneItemPicked(PickFixture::NodeOf(f.c), kLeft); // another layer: nothing changes
    OnSceneItemPicked(PickFixture::NodeOf(f.c), kShiftLeft);
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.a});
    GlobalContext::Instance().ClearFlag(GlobalFlag::LayerLock);
    OnSceneItemPicked(PickFixture::NodeOf(f.c), kLeft);
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.c});
}

TEST(ScenePickSelection, EventFormReadsTheGestureButtonsAndThePlanNodeWithoutObjectClears) {
    PickFixture f;
    Gesture tap;
    tap.type = Gesture::TAP;
    tap.buttons = kLeft;
    Event event{};
    event.sender = PickFixture::NodeOf(f.a);
    event.type = 30002;
    event.setData(&tap);
    OnSceneItemPickedCallback(nullptr, &event);
    EXPECT_EQ(f.Selected(), std::vector<Identifiable*>{f.a});

    // The plan node reports no object under the pointer (it has no delegator here).
    Plan::Plan* plan = Plan::Plan::create(Testing::EngineContext());
    OnSceneItemPicked(plan, kLeft);
    EXPECT_TRUE(f.Selected().empty());
    Testing::EngineContext().destroy(plan);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
