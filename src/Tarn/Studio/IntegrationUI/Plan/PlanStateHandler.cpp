#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Studio/IntegrationUI/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"

namespace Tarn::Studio::IntegrationUI {

PlanStateHandler::PlanStateHandler(Plan::Plan& plan, GlobalContext& global)
    : Plan::StateHandler(plan), global(&global) {}

const InputSnapshot* PlanStateHandler::snapshot() const {
    if (input != nullptr) return input;
    InputManager* queue = context != nullptr ? context->getInputQueue() : nullptr;
    return queue != nullptr ? &queue->getSnapshot() : nullptr;
}

bool PlanStateHandler::modifier(unsigned mask) const {
    const InputSnapshot* keys = snapshot();
    return keys != nullptr && (keys->buttons & mask) != 0;
}

bool PlanStateHandler::isSpaceKeyDown() const {
    return IsKeyHeld(snapshot(), kSpaceKey);
}

void PlanStateHandler::update() {
    const int mode = global->CurrentMode();
    navigation = mode == 0;
    shapeDrawing = mode == 1;
    rectangleDrawing = mode == 2;
    ellipseDrawing = mode == 3;
    graphDrawing = mode == 5;
    anyDrawing = mode >= 1 && mode <= 5;
    shapeEditing = mode == 6;
    poiStamping = mode == 7;
    guideSwitch = isShiftHeld();
    alternateAction = isCtrlHeld();
    vertexEdit = isAltHeld();
    rectangleSelect = isSpaceHeld();
    pickBlocked = isPickBlocked(nullptr, nullptr, nullptr);
    cancelRequested = (requests & RequestCancel) != 0;
    confirmRequested = (requests & RequestConfirm) != 0;
}

bool PlanStateHandler::isPickBlocked(PickContext*, const filament::math::mat4*, float*) {
    return global->CurrentMode() != 0 && isSpaceKeyDown();
}

bool PlanStateHandler::isShiftHeld() {
    return modifier(InputSnapshot::MOD_SHIFT);
}

bool PlanStateHandler::isCtrlHeld() {
    return modifier(InputSnapshot::MOD_CONTROL);
}

bool PlanStateHandler::isAltHeld() {
    return modifier(InputSnapshot::MOD_ALT);
}

bool PlanStateHandler::isSpaceHeld() {
    return global->CurrentMode() == 0 && isSpaceKeyDown();
}

} // namespace Tarn::Studio::IntegrationUI
