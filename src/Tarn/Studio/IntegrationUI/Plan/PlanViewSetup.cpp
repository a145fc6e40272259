#include "Tarn/Studio/IntegrationUI/Plan/PlanViewSetup.h"

#include <memory>

#include "Tarn/Scene/Context.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"

namespace Tarn::Studio::IntegrationUI {

Plan::Plan* InitializePlanView(std::span<Screen* const> screens) {
    GlobalContext& global = GlobalContext::Instance();
    Context* context = global.GetEngineContext();
    if (context == nullptr) return nullptr;
    Plan::Plan* plan = Plan::Plan::create(*context);
    plan->setDelegator(std::make_unique<PlanDelegator>(*plan, global));
    plan->setRenderer(std::make_unique<PlanRenderer>(*plan, global));
    plan->setStateHandler(std::make_unique<PlanStateHandler>(*plan, global));
    for (Screen* screen : screens) {
        if (screen != nullptr) plan->registerScreen(screen);
    }
    Scene* scene = global.GetMainScene();
    if (scene != nullptr) plan->setParent(scene->getRoot());
    global.planView = plan;
    global.BindEngine(context, scene, plan);
    return plan;
}

namespace {

void Request(unsigned bit, int firstMode, int lastMode) {
    GlobalContext& global = GlobalContext::Instance();
    Plan::Plan* plan = global.GetPlanView();
    const int mode = global.CurrentMode();
    if (plan == nullptr || plan->stateHandler() == nullptr || mode < firstMode || mode > lastMode) {
        return;
    }
    plan->stateHandler()->requests |= bit;
}

} // namespace

void RequestPlanConfirm() {
    Request(Plan::StateHandler::RequestConfirm, InteractionMode::ShapeDrawing,
            InteractionMode::GraphDrawing);
}

void RequestPlanCancel() {
    Request(Plan::StateHandler::RequestCancel, InteractionMode::ShapeDrawing,
            InteractionMode::ShapeEditing);
}

} // namespace Tarn::Studio::IntegrationUI
