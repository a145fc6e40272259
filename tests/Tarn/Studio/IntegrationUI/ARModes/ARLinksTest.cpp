// AR links in link mode: the AR visitor offers custom ranges from semantic areas, courses and
// the items they hold, each link one history entry; courses are picked by their line on a tap,
// and audio items are seen by picking and rectangle selection through their projected position.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Studio/IntegrationUI/ARModes/ARLinkSession.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModes/LinkInteractionVisitorAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModes/ARModeSetUp.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Testing::ARLinkSession;
using Testing::CurrentEntryName;
using Testing::Manager;
using Testing::NodeHit;

TEST(ARLinks, TheModesSetUpAddsTheVisitorOnce) {
    ARLinkSession s(false);
    EXPECT_EQ(s.handler->visitors.size(), 1u);
    SetUpARModes();
    EXPECT_EQ(s.handler->visitors.size(), 2u);
    EXPECT_TRUE(s.handler->visitors.contains(typeid(LinkInteractionVisitorAR)));
    LinkInteractionVisitor* first = s.handler->visitors.at(typeid(LinkInteractionVisitorAR)).get();
    SetUpARModes();
    EXPECT_EQ(s.handler->visitors.size(), 2u);
    EXPECT_EQ(s.handler->visitors.at(typeid(LinkInteractionVisitorAR)).get(), first);
}

TEST(ARLinks, ASemanticAreaAroundTheObjectBecomesItsCustomRange) {
    ARLinkSession s;
    s.project->selection.Select(s.video);
    EXPECT_TRUE(s.offered(s.range));
    EXPECT_FALSE(s.offered(s.plain)); // its layer is not a semantic area
    EXPECT_FALSE(s.offered(s.g1));    // not in a Shape layer
    const int entries = Manager().History().Size();

    EXPECT_EQ(s.tap({0.0, 0.0, 2.0}), s.range); // on the right edge of Range
    EXPECT_EQ(s.video->objectConfig.customRange.target, s.range);
    EXPECT_EQ(CurrentEntryName(), "Custom Range - Link");
    Testing::Undo();
    EXPECT_EQ(s.video->objectConfig.customRange.target, nullptr);
    Testing::Redo();
    EXPECT_EQ(s.video->objectConfig.customRange.target, s.range);
    // Linking the range again clears it.
    s.tap({0.0, 0.0, 2.0});
    EXPECT_EQ(s.video->objectConfig.customRange.target, nullptr);
    EXPECT_EQ(Manager().History().Size(), entries + 2);

    // A shape that does not hold the object is not offered.
    s.place(s.video, double3{5.0, 0.0, 0.0});
    s.project->selection.Select(s.model);
    s.project->selection.Select(s.video);
    EXPECT_FALSE(s.offered(s.range));
    EXPECT_EQ(s.tap({0.0, 0.0, 2.0}), nullptr);
    EXPECT_EQ(Manager().History().Size(), entries + 2);
}

TEST(ARLinks, AVideoOrModelJoinsACourseOfItsStage) {
    ARLinkSession s;
    s.project->selection.Select(s.video);
    EXPECT_TRUE(s.offered(s.course));
    EXPECT_EQ(s.tap({5.0, 0.0, -3.0}), s.course); // on the course's line
    EXPECT_TRUE(s.course->hasModel(s.video));
    EXPECT_EQ(CurrentEntryName(), "Course - Link");
    Testing::Undo();
    EXPECT_FALSE(s.course->hasModel(s.video));
    Testing::Redo();
    EXPECT_TRUE(s.course->hasModel(s.video));

    // A course that left its tour is no target.
    s.tour->Courses().clear();
    s.project->selection.Select(s.model);
    EXPECT_FALSE(s.offered(s.course));
}

TEST(ARLinks, ACourseTakesTheItemsOfItsStagesObjectLayers) {
    ARLinkSession s;
    s.project->selection.Select(s.course);
    EXPECT_TRUE(s.offered(s.model));
    EXPECT_TRUE(s.offered(s.video));
    EXPECT_FALSE(s.offered(s.m1)); // a model, but not in an Object layer
    EXPECT_EQ(s.tap({5.0, 0.0, 3.0}), s.model);
    EXPECT_EQ(s.tap({-5.0, 0.0, 0.0}), s.video);
    EXPECT_EQ(s.course->models, (std::vector<Identifiable*>{s.model, s.video}));
    s.tap({5.0, 0.0, 3.0}); // again: unlinked
    EXPECT_EQ(s.course->models, std::vector<Identifiable*>{s.video});
    Testing::Undo();
    Testing::Undo();
    EXPECT_EQ(s.course->models, std::vector<Identifiable*>{s.model});
}

TEST(ARLinks, TargetsAreMarkedOnTheCanvasWhileTheModeRuns) {
    ARLinkSession s;
    DrawList* canvas = s.screen->getScene()->getCanvas();
    ASSERT_NE(canvas, nullptr);
    s.handler->drawList = canvas;
    auto& visitor = *s.handler->visitors.at(typeid(LinkInteractionVisitorAR));
    // Whether the visitor's drawing of the current targets adds to the canvas.
    auto marks = [&] {
        canvas->reset();
        const std::uint32_t before = canvas->getContentHash(0);
        canvas->beginView(s.screen);
        visitor.draw();
        canvas->endView();
        return canvas->getContentHash(0) != before;
    };
    s.project->selection.Select(s.video); // the range around it and the course
    EXPECT_TRUE(s.offered(s.range));
    EXPECT_TRUE(marks());
    s.project->selection.Select(s.m4); // a model on a stage without semantic areas or tours
    s.handler->resetLinks();
    s.handler->refresh(s.at({0.0, 0.0, 0.0}));
    EXPECT_FALSE(marks());
}


TEST(ARLinks, ACourseIsPickedByItsLineOnATap) {
    ARLinkSession s;
    s.setMode(0);
    ASSERT_NE(s.course->node(), nullptr);
    struct Case {
        double3 ground;
        std::uint32_t code;
        bool hit;
    };
    const Case cases[] = {
            {{5.0, 0.0, -3.0}, PickHandler::EVENT_TAP, true},
            {{7.5, 0.0, -3.0}, PickHandler::EVENT_TAP, true},
            {{5.0, 0.0, -3.3}, PickHandler::EVENT_TAP, true},   // within 4 pixels
            {{5.0, 0.0, -3.6}, PickHandler::EVENT_TAP, false},  // beyond them
            {{9.0, 0.0, -3.0}, PickHandler::EVENT_TAP, false},  // past the last node
            {{5.0, 0.0, -3.0}, PickHandler::CODE_HOVER, false}, // only taps pick a course
            {{5.0, 0.0, -3.0}, PickHandler::EVENT_DRAG_BEGAN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NodeHit(s, s.course, c.ground, c.code), c.hit)
                << c.ground.x << ", " << c.ground.z << " code " << c.code;
    }
    // A hidden node drops out of the line: its neighbours are joined instead.
    GraphNodeItem* middle = s.AddTo<GraphNodeItem>(s.route, "M");
    middle->GetPlanNode()->point = {5.0, 0.0, 3.0};
    s.course->graphNodes.insert(s.course->graphNodes.begin() + 1, middle);
    EXPECT_FALSE(NodeHit(s, s.course, {5.0, 0.0, -3.0}, PickHandler::EVENT_TAP));
    middle->setHidden(true);
    EXPECT_TRUE(NodeHit(s, s.course, {5.0, 0.0, -3.0}, PickHandler::EVENT_TAP));
}

TEST(ARLinks, AnAudioItemIsPickedAndBoxSelectedByItsPosition) {
    ARLinkSession s;
    s.setMode(0);
    auto* audio = s.AddTo<AudioARItem>(s.objects, "A");
    s.place(audio, double3{2.0, 0.0, 2.0});
    auto* far = s.AddTo<AudioARItem>(s.objects, "Far");
    s.place(far, double3{-6.0, 0.0, -2.0});
    ASSERT_NE(audio->node(), nullptr);

    // The pick pre-test sees a small square around the projected position.
    Camera* camera = s.screen->getCamera();
    const filament::math::mat4 viewProjection =
            camera->getProjectionMatrix() * inverse(camera->getModelMatrix());
    const ProjectedRect rect = audio->node()->getWorldBounds(viewProjection, nullptr);
    EXPECT_NEAR(rect.width, 0.1, 1e-12);
    EXPECT_NEAR(rect.x + 0.05, 0.2, 1e-9);           // x 2 of the half width 10
    EXPECT_NEAR(std::abs(rect.y + 0.05), 0.4, 1e-9); // z 2 of the half height 5
    EXPECT_TRUE(NodeHit(s, audio, {2.5, 0.0, 2.0}, PickHandler::CODE_HOVER));
    EXPECT_FALSE(NodeHit(s, audio, {3.0, 0.0, 2.0}, PickHandler::EVENT_TAP));

    // Space-drag in navigation mode over the current layer takes the audio item inside.
    s.useLayer(s.objects);
    s.frame();
    s.input.keys[0] = {PlanStateHandler::kSpaceKey, InputSnapshot::KEY_HELD};
    s.dragFrom({1.0, 0.0, 3.0}, {3.0, 0.0, 1.0});
    s.input.keys[0] = {0, 0};
    EXPECT_TRUE(s.project->selection.selected.contains(audio));
    EXPECT_FALSE(s.project->selection.selected.contains(far));
    EXPECT_FALSE(s.project->selection.selected.contains(s.model));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
