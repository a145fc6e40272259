#pragma once

// A plan session with AR content in link mode: the link handler with the joint visitor.

#include <algorithm>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/Plan/PlanTestSession.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionJointVisitor.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/**
 * Stage S1 of the plan session with AR content (the view shows x -10..10, z -5..5):
 *   Shapes (semantic area) { Range: x -10..0, z -5..5 }   Plain (Shape) { the same square }
 *   Objects { video V at (-5, 0, 0), model MD at (5, 0, 3) }
 *   Route { nodes at (2, 0, -3) and (8, 0, -3) }   Tour { course C over them, in the tour }
 * The link mode's handler is the editor's, with the joint visitor only: the AR content alone, for
 * what needs no AR link (ARLinkSession adds the AR visitor).
 */
struct ARContentSession : PlanTestSession {
    ARContentSession() {
        RegisterARModel();
        previous = LinkInteractionHandler::Active();
        handler = new LinkInteractionHandler(EngineContext());
        handler->addVisitor(std::make_unique<LinkInteractionJointVisitor>(*handler));
        LinkInteractionHandler::SetActive(handler);

        Layer::SetSemanticArea(shapes, true);
        range = AddSquare(shapes, "Range", -10.0, 5.0);
        Layer* plainLayer = AddLayer(s1, "Plain");
        Layer::ApplyLayerType(plainLayer, kLayerShape);
        plain = AddSquare(plainLayer, "Plain", -10.0, 5.0);
        objects = AddLayer(s1, "Objects");
        Layer::ApplyLayerType(objects, kLayerObject);
        video = AddTo<VideoARItem>(objects, "V");
        place(video, filament::math::double3{-5.0, 0.0, 0.0});
        model = AddTo<ModelItem>(objects, "MD");
        place(model, filament::math::double3{5.0, 0.0, 3.0});
        Layer* tourLayer = AddLayer(s1, "Tour");
        Layer::ApplyLayerType(tourLayer, kLayerTypeTour);
        tour = static_cast<TourAR*>(tourLayer->GetOrCreateAppendix(typeid(TourAR)));
        course = AddTo<CourseAR>(tourLayer, "C");
        for (double x : {2.0, 8.0}) {
            GraphNodeItem* node = AddTo<GraphNodeItem>(route, "N");
            node->GetPlanNode()->point = {x, 0.0, -3.0};
            course->graphNodes.push_back(node);
        }
        tour->appendCourse(course);
        setMode(9);
    }
    ~ARContentSession() {
        LinkInteractionHandler::SetActive(previous);
        handler->destroy();
    }

    /// Moves a node-bearing item; its world position follows at once (as after a frame).
    static void place(Item* item, const filament::math::double3& position) {
        item->setPosition(position);
        EngineContext().getNodeTable()->updateWorldTransforms(nullptr,
                                                              filament::math::double3{0.0});
    }
    PickResult at(const filament::math::double3& ground) {
        PickResult pick;
        pick.fromScreen(*screen, 100.0 + 10.0 * ground.x, 50.0 - 10.0 * ground.z);
        return pick;
    }
    /// A tap in link mode, as the handler's frame runs it, then the command flush.
    Item* tap(const filament::math::double3& ground) {
        Item* tapped = handler->pickTapped(at(ground));
        handler->applyPending();
        Manager().Flush();
        return tapped;
    }
    LinkInteractionHandler* handler = nullptr;
    LinkInteractionHandler* previous = nullptr;
    GeometryItem* range = nullptr;
    GeometryItem* plain = nullptr;
    Layer* objects = nullptr;
    VideoARItem* video = nullptr;
    ModelItem* model = nullptr;
    TourAR* tour = nullptr;
    CourseAR* course = nullptr;
};

} // namespace Tarn::Studio::IntegrationUI::Testing
