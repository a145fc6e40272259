/*
 * Builds the plan view, wires it to the document, and passes confirm and cancel requests to it.
 * Set-up creates the plan from the engine context and gives it its delegator, renderer and state
 * handler. Later requests find the plan through the document and leave bits on its state handler,
 * whose `update` turns them into flags.
 */
#include "Tarn/Studio/IntegrationUI/Plan/PlanViewSetup.h"

#include <memory>
#include <utility>

#include "Tarn/Scene/Context.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"

namespace Tarn::Studio::IntegrationUI {

Plan::Plan* InitializePlanView(std::span<Screen* const> screens,
                               PlanDisplaySettings::Source settings) {
    DocumentContext& document = DocumentContext::Instance();
    Context* context = document.GetEngineContext();
    // Leaves before anything is created or bound, so the document is untouched on failure.
    if (context == nullptr) return nullptr;
    Plan::Plan* plan = Plan::Plan::create(*context);
    plan->setDelegator(std::make_unique<PlanDelegator>(*plan, document, std::move(settings)));
    plan->setRenderer(std::make_unique<PlanRenderer>(*plan, document));
    plan->setStateHandler(std::make_unique<PlanStateHandler>(*plan, document));
    for (Screen* screen : screens) {
        // Null entries are skipped, so callers may pass unfilled screen slots.
        if (screen != nullptr) plan->registerScreen(screen);
    }
    Scene* scene = document.GetMainScene();
    // Without a main scene the plan stays unparented but is still bound, with a null scene.
    if (scene != nullptr) plan->setParent(scene->getRoot());
    document.Bind(context, scene, plan);
    return plan;
}

namespace {

// Both ends of the mode range are included. Outside it the request is dropped, not kept for a
// later mode.
void Request(unsigned bit, int firstMode, int lastMode) {
    const DocumentContext& document = DocumentContext::Instance();
    Plan::Plan* plan = document.GetPlanView();
    const int mode = document.CurrentMode();
    if (plan == nullptr || plan->stateHandler() == nullptr || mode < firstMode || mode > lastMode) {
        return;
    }
    // Or-ed in, so a confirm and a cancel made before the same update both arrive.
    plan->stateHandler()->requests |= bit;
}

} // namespace

// Accepted in the same span of modes that sets `anyDrawing` in the state handler.
void RequestPlanConfirm() {
    Request(Plan::StateHandler::RequestConfirm, InteractionMode::ShapeDrawing,
            InteractionMode::GraphDrawing);
}

// The range ends at ShapeEditing, so that mode can be cancelled as well as the drawing ones.
void RequestPlanCancel() {
    Request(Plan::StateHandler::RequestCancel, InteractionMode::ShapeDrawing,
            InteractionMode::ShapeEditing);
}

} // namespace Tarn::Studio::IntegrationUI
