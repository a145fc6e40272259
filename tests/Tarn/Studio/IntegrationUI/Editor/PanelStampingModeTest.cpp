// The panel-stamping mode inside the AR expansion: the expansion's rules of layers decide where
// a stamped info panel may go and whether the mode is allowed on a stage.

#include <gtest/gtest.h>

#include <cstddef>

#include "Studio/IntegrationUI/ARModes/ModeSession.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Testing::Accepts;
using Testing::ModeSession;

TEST(PanelStampingMode, PanelsGoToTheNearestLayerThatTakesModels) {
    ModeSession s(PanelStampingModeInteractionHandler::kMode);
    PanelStampingModeInteractionHandler handler(Testing::EngineContext());
    handler.enabled = [] { return true; };
    PickResult a = s.pixel(90, 60);
    for (std::uint32_t code :
         {InteractableNode::EVENT_HOVER_BEGAN, InteractableNode::EVENT_HOVER_CANCELLED,
          InteractableNode::EVENT_DRAG_BEGAN, InteractableNode::EVENT_DRAG_ENDED})
        EXPECT_TRUE(Accepts(handler, a, code)) << code;
    EXPECT_FALSE(Accepts(handler, a, InteractableNode::EVENT_TAP));

    // The current layer takes models when it is an Object (or General) layer ...
    Layer::ApplyLayerType(s.l2, kLayerObject);
    s.useLayer(s.l2);
    EXPECT_EQ(PanelStampingModeInteractionHandler::TargetLayer(), s.l2);
    // ... else the nearest layer of the stage that does.
    s.useLayer(s.route);
    EXPECT_EQ(PanelStampingModeInteractionHandler::TargetLayer(), s.l2);

    // A click (press and release) places one info panel there, standing on the ground under the
    // pointer: its lower edge there once its mesh is built, at the panel's first update.
    Carto::InfoPanel::LoadStyles(Testing::EngineContext());
    const std::size_t before = s.l2->items.size();
    handler.onPickEvent(InteractableNode::EVENT_DRAG_BEGAN, &a);
    handler.step(s.canvas(), true);
    handler.onPickEvent(InteractableNode::EVENT_DRAG_ENDED, &a);
    handler.step(s.canvas(), true);
    handler.step(s.canvas(), false); // a second screen of the same frame
    Testing::Manager().Flush();
    ASSERT_EQ(s.l2->items.size(), before + 1);
    Item* panel = s.l2->items.back();
    EXPECT_STREQ(panel->typeName(), "InfoPanelARItem");
    EXPECT_EQ(Testing::CurrentEntryName(), "Item - Add");
    InfoPanelARItem* info = AsInfoPanelARItem(panel);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(panel->transform()[3].y, 0.0) << "no mesh before its first update";
    EXPECT_TRUE(info->IsWaitingToStand());
    // Frames of the editor at rest: the tree update visits only what has work, and the panel
    // asked for its visit itself. It stands from the first one on and is lifted only once.
    for (int frame = 0; frame < 4; ++frame) s.project->update();
    EXPECT_FALSE(info->IsWaitingToStand());
    const Box box = info->localBounds();
    ASSERT_GT(box.halfExtent.y, 0.05);
    const double3 placed = panel->transform()[3].xyz;
    EXPECT_NEAR(placed.x, s.ground(a).x, 1e-6);
    EXPECT_NEAR(placed.y + box.center.y - box.halfExtent.y, 0.0, 1e-6) << "its lower edge";
    EXPECT_NEAR(placed.z, s.ground(a).z, 1e-6);
    // Undone and done again, it comes back where it stood.
    Testing::Undo();
    EXPECT_EQ(s.l2->items.size(), before);
    Testing::Redo();
    ASSERT_EQ(s.l2->items.size(), before + 1);
    s.project->update();
    EXPECT_EQ(panel->transform()[3].xyz, placed);
    // A stage without one offers none, and the mode is not allowed there.
    for (Layer* layer : s.s1->layers) Layer::ApplyLayerType(layer, kLayerShape);
    EXPECT_EQ(PanelStampingModeInteractionHandler::TargetLayer(), nullptr);
    EXPECT_FALSE(InteractionModes::IsAllowed(PanelStampingModeInteractionHandler::kMode));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
