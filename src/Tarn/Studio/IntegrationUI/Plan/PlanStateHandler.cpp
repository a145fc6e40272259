/*
 * Turns the document's interaction mode, the held keys and the pending requests into flags that
 * hold until the next `update`. Key tests go through one snapshot lookup, where an explicitly set
 * `input` wins over the engine context's queue. Space has two meanings split by mode: rectangle
 * selection in navigation, and blocking picks in the other modes.
 */
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"

namespace Tarn::Studio::IntegrationUI {

PlanStateHandler::PlanStateHandler(Plan::Plan& plan, DocumentContext& document)
    : Plan::StateHandler(plan), document(&document) {}

// Null when neither `input` nor a context with an input queue is there; `modifier` then reports
// the key as not held.
const InputSnapshot* PlanStateHandler::snapshot() const {
    if (input != nullptr) return input;
    InputManager* queue = context != nullptr ? context->getInputQueue() : nullptr;
    return queue != nullptr ? &queue->getSnapshot() : nullptr;
}

// One matching bit is enough when the mask has several.
bool PlanStateHandler::modifier(unsigned mask) const {
    const InputSnapshot* keys = snapshot();
    return keys != nullptr && (keys->buttons & mask) != 0;
}

bool PlanStateHandler::isSpaceKeyDown() const { return IsKeyHeld(snapshot(), kSpaceKey); }

void PlanStateHandler::update() {
    const int mode = document->CurrentMode();
    navigation = mode == InteractionMode::Navigation;
    shapeDrawing = mode == InteractionMode::ShapeDrawing;
    rectangleDrawing = mode == InteractionMode::RectangleDrawing;
    ellipseDrawing = mode == InteractionMode::EllipseDrawing;
    graphDrawing = mode == InteractionMode::GraphDrawing;
    // Relies on the drawing modes being numbered in one run from ShapeDrawing to GraphDrawing; a
    // mode inserted between them counts as drawing too.
    anyDrawing = mode >= InteractionMode::ShapeDrawing && mode <= InteractionMode::GraphDrawing;
    shapeEditing = mode == InteractionMode::ShapeEditing;
    poiStamping = mode == InteractionMode::POIStamping;
    guideSwitch = isShiftHeld();
    alternateAction = isCtrlHeld();
    vertexEdit = isAltHeld();
    rectangleSelect = isSpaceHeld();
    // The override ignores its arguments, so nulls do here; the same test answers the plan's own
    // calls.
    pickBlocked = isPickBlocked(nullptr, nullptr, nullptr);
    // Request bits are read and not cleared here, so a bit left set raises its flag again at the
    // next update.
    cancelRequested = (requests & RequestCancel) != 0;
    confirmRequested = (requests & RequestConfirm) != 0;
}

bool PlanStateHandler::isPickBlocked(PickContext*, const filament::math::mat4*, float*) {
    return document->CurrentMode() != InteractionMode::Navigation && isSpaceKeyDown();
}

bool PlanStateHandler::isShiftHeld() { return modifier(InputSnapshot::MOD_SHIFT); }

bool PlanStateHandler::isCtrlHeld() { return modifier(InputSnapshot::MOD_CONTROL); }

bool PlanStateHandler::isAltHeld() { return modifier(InputSnapshot::MOD_ALT); }

// The mode test mirrors the one in `isPickBlocked`, so for a given mode Space never does both.
bool PlanStateHandler::isSpaceHeld() {
    return document->CurrentMode() == InteractionMode::Navigation && isSpaceKeyDown();
}

} // namespace Tarn::Studio::IntegrationUI
