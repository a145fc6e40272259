/*
 * Turns pointer rays into points on the camera's elevation plane and sets up the tool handlers
 * that work with them. The pick test asks the predicate and the event mask first, then
 * PickOnElevationPlane, which the labeling handler also calls to place its points. The key helpers
 * feed the predicates, so holding Space turns both of them off. At start-up the handlers are
 * created only when the engine context and the main scene exist, and the link handler is tied to
 * project disposal.
 */
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"

#include <memory>
#include <vector>

#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Core/IntersectRayPlane.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Plan/LabelingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionJointVisitor.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

InteractionHandler::InteractionHandler(Context& context) : InteractableNode(context) {
    addFlags(FLAG_UPDATE_EVERY_SCENE);
}

bool InteractionHandler::hitTest(PickContext* context, const mat4*, float* distance) {
    if (context == nullptr || context->result == nullptr || !isEnabled() ||
        (context->eventCode & acceptedEvents) == 0) {
        return false;
    }
    double3 point;
    if (!PickOnElevationPlane(*context->result, point)) return false;
    // The distance is measured from the start of the world ray. It is written only on a hit, and a
    // caller that just needs yes or no may pass null.
    if (distance != nullptr) {
        *distance = static_cast<float>(length(point - context->result->doubleRay.world.start));
    }
    return true;
}

// The rectangle runs from -1 to -1 + 2 = 1 on both axes. Neither matrix is read, so camera
// movement does not change it.
ProjectedRect InteractionHandler::getWorldBounds(const mat4&, const mat4*) const {
    ProjectedRect rect;
    rect.x = -1.0;
    rect.y = -1.0;
    rect.width = 2.0;
    rect.height = 2.0;
    rect.depth = -1.0;
    return rect;
}

bool PickOnElevationPlane(const PickResult& pick, double3& out) {
    const PickRay& ray = pick.doubleRay;
    const CameraManipulator* manipulator =
            ray.screen != nullptr ? ray.screen->getManipulator() : nullptr;
    double elevation = 0.0;
    if (manipulator == nullptr || !manipulator->getParameter("elevation", elevation)) return false;
    // The intersection is done relative to the view origin, so the plane is moved there and the
    // hit moved back. With elevation 3 and origin (100, 2, 50) the plane passes through (-100, 1,
    // -50); a hit at height 1 returns to 1 + 2 = 3.
    const double3 shift = ray.viewState.origin;
    double3 hit;
    if (IntersectRayPlane(ray.shifted.start, ray.shifted.end, double3(0.0, elevation, 0.0) - shift,
                          double3(0.0, 1.0, 0.0), &hit, nullptr) != kRayPlaneHit) {
        return false;
    }
    out = hit + shift;
    // Overwrites the rounding error of the shift and the intersection. `out` is touched only on
    // success, so callers keep their last point after a miss.
    out.y = elevation;
    return true;
}

bool IsKeyHeld(const InputSnapshot* snapshot, int code) {
    if (snapshot == nullptr) return false;
    for (const InputSnapshot::Key& key : snapshot->keys) {
        // The state is masked before it is compared, since other bits of the byte would make the
        // equality tests fail.
        const std::uint8_t state = key.state & InputSnapshot::STATE_VALUE_MASK;
        if (key.code == code &&
            (state == InputSnapshot::KEY_DOWN || state == InputSnapshot::KEY_HELD)) {
            return true;
        }
    }
    return false;
}

bool IsSpaceHeld(const Context& context) {
    const InputManager* queue = context.getInputQueue();
    return queue != nullptr && IsKeyHeld(&queue->getSnapshot(), 44);
}

void ShowOnlySelectedStage(bool showSelected) {
    Selection* selection = DocumentContext::Instance().GetSelection();
    Identifiable* primary = selection != nullptr ? selection->primary : nullptr;
    Stage* chosen = primary != nullptr ? primary->asStage() : nullptr;
    if (chosen == nullptr || selection->project == nullptr) return;
    std::vector<VisibilityChange> changes;
    for (Stage* stage : selection->project->stages) {
        if (stage == nullptr) continue;
        // With showSelected true the chosen stage gives true == true, shown, and another gives
        // false == true, hidden; with false both answers flip. The change carries the hidden flag,
        // hence the negation below.
        const bool shown = (stage == chosen) == showSelected;
        changes.push_back({stage, !shown});
    }
    ChangeVisibility(changes);
}

// Meant to run once: each call adds another pair of handlers and another disposal callback. That
// callback holds the raw link pointer, so the handler has to outlive it.
void InitializeInteractionHandlers() {
    DocumentContext& document = DocumentContext::Instance();
    Context* context = document.GetEngineContext();
    Scene* scene = document.GetMainScene();
    if (context == nullptr || scene == nullptr) return;
    auto* labeling = new LabelingModeInteractionHandler(*context);
    labeling->enabled = [context] {
        return !IsSpaceHeld(*context) &&
               DocumentContext::Instance().CurrentMode() == InteractionMode::ObjectLabeling;
    };
    labeling->setParent(scene->getRoot());

    auto* link = new LinkInteractionHandler(*context);
    link->addVisitor(std::make_unique<LinkInteractionJointVisitor>(*link));
    LinkInteractionHandler::SetActive(link);
    link->setParent(scene->getRoot());
    // The candidates and the tapped or hovered item are objects of the project being replaced.
    DocumentContext::Instance().OnProjectDisposed([link](Project*) { link->resetLinks(); });
}

} // namespace Tarn::Studio::IntegrationUI
