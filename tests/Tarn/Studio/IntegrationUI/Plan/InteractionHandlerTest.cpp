/*
 * Checks which pointer events the labeling handler accepts, what a finished drag adds to the
 * document, which objects the lock flags leave pickable, and how stages are shown or hidden by the
 * selection. The handler tests turn window pixels into pick results and pass them in by hand, with
 * no view or frame loop. An event alone changes no document: the handler acts on it in step(), and
 * the history is read after Manager().Flush(), so the calls must keep that order.
 */
#include <gtest/gtest.h>

#include "PlanTestSession.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/LabelingModeInteractionHandler.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using Tarn::InteractableNode;

namespace {

struct HandlerSession : PlanTestSession {
    HandlerSession() {
        orbit = new Tarn::OrbitManipulatorY(EngineContext(), screen->getFilamentCamera());
        screen->setManipulator(orbit);
    }
    // Takes window pixels, not ground coordinates; the ray depends on the screen's camera at the
    // time of the call.
    Tarn::PickResult pixel(double x, double y) {
        Tarn::PickResult pick;
        pick.fromScreen(*screen, x, y);
        return pick;
    }
    Tarn::CameraManipulator* orbit = nullptr;
};

// Walks every layer of the stage, so an annotation that landed on a wrong layer would be counted
// too.
std::size_t Annotations(Stage* stage) {
    std::size_t count = 0;
    for (Layer* layer : stage->layers) {
        for (Item* item : layer->items) count += item->asAnnotationItem() != nullptr;
    }
    return count;
}

} // namespace

TEST(InteractionHandlers, TakeOnlyAcceptedEventsOnTheElevationPlaneWhileEnabled) {
    HandlerSession s;
    LabelingModeInteractionHandler handler(EngineContext());
    Tarn::PickResult pick = s.pixel(100, 90);
    Tarn::PickContext context;
    context.result = &pick;
    float distance = 0.0f;
    context.eventCode = InteractableNode::EVENT_TAP;
    EXPECT_FALSE(handler.hitTest(&context, nullptr, &distance)); // no predicate: never enabled
    handler.enabled = [] { return true; };
    for (std::uint32_t code :
         {InteractableNode::EVENT_HOVER_BEGAN, InteractableNode::EVENT_HOVER_CANCELLED,
          InteractableNode::EVENT_DRAG_BEGAN, InteractableNode::EVENT_DRAG_CANCELLED,
          InteractableNode::EVENT_TAP}) {
        context.eventCode = code;
        EXPECT_TRUE(handler.hitTest(&context, nullptr, &distance)) << code;
    }
    // The predicate still returns true here, so these are refused for their event code alone.
    for (std::uint32_t code :
         {InteractableNode::EVENT_FOCUS_GAINED, InteractableNode::EVENT_FOCUS_LOST,
          InteractableNode::EVENT_LONG_PRESS}) {
        context.eventCode = code;
        EXPECT_FALSE(handler.hitTest(&context, nullptr, &distance)) << code;
    }
    double3 point;
    ASSERT_TRUE(PickOnElevationPlane(pick, point));
    // Compared exactly: the point must lie on the plane itself, not merely within the ray's
    // rounding.
    EXPECT_EQ(point.y, 0.0);
}

TEST(InteractionHandlers, LabelingDropsAnAnnotationWhereTheDragEnds) {
    HandlerSession s;
    s.setMode(8);
    LabelingModeInteractionHandler handler(EngineContext());
    handler.enabled = [] { return true; };
    Tarn::DrawList& list = *s.screen->getScene()->getCanvas();
    // Two different pixels, so that the place of the annotation tells the release from the press.
    Tarn::PickResult begin = s.pixel(90, 60), end = s.pixel(110, 70);
    handler.onPickEvent(InteractableNode::EVENT_DRAG_BEGAN, &begin);
    handler.step(list);
    handler.onPickEvent(InteractableNode::EVENT_DRAG_ENDED, &end);
    // Counted after the release but before step(), so the rise by one shows that step() makes the
    // annotation.
    const std::size_t before = Annotations(s.s1);
    handler.step(list);
    Manager().Flush();
    ASSERT_EQ(Annotations(s.s1), before + 1);
    EXPECT_EQ(CurrentEntryName(), "Item - Add");
    double3 expected;
    ASSERT_TRUE(PickOnElevationPlane(end, expected));
    ASSERT_NE(LabelingModeInteractionHandler::TargetLayer(), nullptr);
    AnnotationItem* made = nullptr;
    // Keeps the last annotation of the layer; the position checks below confirm that it is the new
    // one.
    for (Item* item : LabelingModeInteractionHandler::TargetLayer()->items) {
        if (item->asAnnotationItem()) made = item->asAnnotationItem();
    }
    ASSERT_NE(made, nullptr);
    const double3 at = made->transform()[3].xyz; // its place in its layer
    EXPECT_NEAR(at.x, expected.x, 1e-6);
    EXPECT_EQ(at.y, 0.0);
    EXPECT_NEAR(at.z, expected.z, 1e-6);

    // Without a layer that takes annotations a release creates nothing.
    for (Layer* layer : s.s1->layers) Layer::ApplyLayerType(layer, kLayerShape);
    // Every layer of the stage is a shape layer now, so the search for a target ends with null.
    EXPECT_EQ(LabelingModeInteractionHandler::TargetLayer(), nullptr);
    // The same gesture as before, so only the layer types can account for a different outcome.
    handler.onPickEvent(InteractableNode::EVENT_DRAG_BEGAN, &begin);
    handler.step(list);
    handler.onPickEvent(InteractableNode::EVENT_DRAG_ENDED, &end);
    handler.step(list);
    Manager().Flush();
    EXPECT_EQ(Annotations(s.s1), before + 1);
}

TEST(InteractionHandlers, LockFlagsLimitWhatItemNodesPick) {
    HandlerSession s;
    DocumentContext& document = DocumentContext::Instance();
    // The expectations below hold for l1 as the current layer. The object m3 shows how the locks
    // differ: the layer lock refuses it, while the stage lock lets it pass.
    s.useLayer(s.l1);
    struct Case {
        const char* flag;
        Identifiable* object;
        bool pickable;
    } cases[] = {
            {"layer.lock", s.s2, true},  {"layer.lock", s.l1, true},  {"layer.lock", s.l2, false},
            {"layer.lock", s.m1, true},  {"layer.lock", s.m3, false}, {"stage.lock", s.m3, true},
            {"stage.lock", s.m4, false}, {"stage.lock", s.s2, false}, {"stage.lock", s.l1, true},
    };
    // Each flag is cleared again before the next case, so the locks never add up, and the object
    // must then pass whatever the case expected.
    for (const Case& c : cases) {
        document.SetFlag(c.flag, true);
        EXPECT_EQ(ItemNode::PassesLocks(c.object), c.pickable)
                << c.flag << " " << c.object->GetName();
        document.SetFlag(c.flag, false);
        EXPECT_TRUE(ItemNode::PassesLocks(c.object));
    }
}

TEST(InteractionHandlers, StageVisibilityFollowsTheSelectedStage) {
    HandlerSession s;
    // Added only if missing, so that the project never lists the stage twice.
    if (std::find(s.project->stages.begin(), s.project->stages.end(), s.s2) ==
        s.project->stages.end()) {
        s.project->stages.push_back(s.s2);
    }
    // Empties the history, so the sizes checked below count only this test's entries.
    Manager().Reset();
    s.project->selection.Select(s.l1); // a layer: nothing happens
    ShowOnlySelectedStage(true);
    EXPECT_FALSE(s.s1->isHidden());
    EXPECT_FALSE(s.s2->isHidden());
    // The stages are hidden as the Hierarchy's eyes hide them: shown there, saved, undoable.
    s.project->selection.Select(s.s2);
    ShowOnlySelectedStage(true);
    EXPECT_TRUE(s.s1->isHidden());
    EXPECT_NE(s.s1->state & Statable::kHiddenByAuthor, 0u);
    EXPECT_TRUE(s.s1->isInDocument());
    EXPECT_FALSE(s.s2->isHidden());
    // False is the reverse: the selected stage is hidden and the other one shown.
    ShowOnlySelectedStage(false);
    EXPECT_FALSE(s.s1->isHidden());
    EXPECT_TRUE(s.s2->isHidden());
    Manager().Flush();
    // One entry for each of the two calls that changed something, though Flush() ran only once
    // after both.
    EXPECT_EQ(Manager().History().Size(), 2);
    // Takes back only the second call, which leaves the state of the first: s1 hidden, s2 shown.
    Undo();
    EXPECT_TRUE(s.s1->isHidden());
    EXPECT_FALSE(s.s2->isHidden());
    Undo();
    EXPECT_FALSE(s.s1->isHidden());
    EXPECT_FALSE(s.s2->isHidden());
    // Once every stage is as asked, nothing more is recorded.
    ShowOnlySelectedStage(true);
    ShowOnlySelectedStage(true);
    Manager().Flush();
    // The new entry replaces the two undone ones, and the repeated call adds none: one, not three.
    EXPECT_EQ(Manager().History().Size(), 1);
    Manager().Reset();
}
