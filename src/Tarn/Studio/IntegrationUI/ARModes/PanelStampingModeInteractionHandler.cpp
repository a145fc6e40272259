/*
 * Turns clicks in the view into info panels and draws the placement cursor. The input callbacks
 * only store picked points and a release flag; the scene update later calls step, which does the
 * placing and drawing. Hover and drag keep separate points, so the cursor position and the place
 * position do not overwrite each other. The target layer is looked up anew in each step that runs
 * in the mode, so it follows the current stage.
 */
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampingModeInteractionHandler.h"

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/InputHandler.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlacementCursor.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

namespace {

void Pick(void* data, double3& point, bool& valid) {
    // Null data gives an invalid pick and leaves the point as it was, so the point may be read
    // only while its flag is true.
    valid = data != nullptr && PickOnElevationPlane(*static_cast<const PickResult*>(data), point);
}

} // namespace

PanelStampingModeInteractionHandler::PanelStampingModeInteractionHandler(Context& context)
    : InteractionHandler(context) {
    acceptedEvents = kEvents;
}

void PanelStampingModeInteractionHandler::onHoverBegan(void* data) {
    Pick(data, cursorPoint, cursorValid);
}
void PanelStampingModeInteractionHandler::onHoverMoved(void* data) {
    Pick(data, cursorPoint, cursorValid);
}
void PanelStampingModeInteractionHandler::onDragBegan(void* data) {
    Pick(data, placePoint, placeValid);
}
void PanelStampingModeInteractionHandler::onDragMoved(void* data) {
    Pick(data, placePoint, placeValid);
}
void PanelStampingModeInteractionHandler::onDragEnded(void* data) {
    // The point is picked again at the release, so the panel goes where the button was let go. A
    // release that misses the plane clears the flag and places nothing.
    Pick(data, placePoint, placeValid);
    mReleasePending = true;
}

Layer* PanelStampingModeInteractionHandler::TargetLayer() {
    Selection* selection = DocumentContext::Instance().GetSelection();
    if (selection == nullptr || selection->currentStage == nullptr) return nullptr;
    return Stage::FindLayerForItemKind(selection->currentStage, kItemTypeModel);
}

Item* PanelStampingModeInteractionHandler::PlacePanel(Layer* layer, const double3& point) {
    const std::type_index& kind = TypeRegistry::Instance().FindByName("InfoPanelARItem");
    // The registry answers with typeid(void) for a name it does not know, so this is tested before
    // an item is created.
    if (kind == typeid(void)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "PanelStampingModeInteractionHandler::PlacePanel() -> info "
                               "panels are not available");
        return nullptr;
    }
    Item* panel = CreateItemInLayer(layer, kind, kInfoPanelKind, std::string(), true);
    if (panel == nullptr) return nullptr;
    panel->pending = Statable::kPendingAll;
    // The height of the picked point is dropped: a click at (3.5, 1.2, -2) puts the panel at (3.5,
    // 0, -2).
    panel->setPosition(double3(point.x, 0.0, point.z));
    // It stands on the ground as a sign does, its lower edge at the clicked point, once its
    // mesh is built (at its first update).
    if (InfoPanelARItem* built = AsInfoPanelARItem(panel)) built->StandOnGround();
    return panel;
}

void PanelStampingModeInteractionHandler::update(float, SceneVisitor& visitor) {
    Screen* screen = visitor.getScreen();
    step(visitor.getCanvas(),
         screen != nullptr && (screen->getInputFlags() & InputHandler::INPUT_INSIDE) != 0);
}

void PanelStampingModeInteractionHandler::step(DrawList* list, bool pointerInside) {
    // A click is taken by the first step after it, once, whatever the number of screens.
    const bool released = mReleasePending;
    // The flag is cleared before the mode and stage checks, so a release that arrives outside the
    // mode is dropped and does not place a panel later.
    mReleasePending = false;
    Selection* selection = DocumentContext::Instance().GetSelection();
    if (DocumentContext::Instance().CurrentMode() != kMode || selection == nullptr ||
        selection->currentStage == nullptr) {
        return;
    }
    Layer* layer = TargetLayer();
    if (released && placeValid && layer != nullptr) {
        // Clearing the flag ends the pressed state, so the cursor drawn below falls back to the
        // hover point.
        placeValid = false;
        PlacePanel(layer, placePoint);
    }
    // Placing comes before this return, so a click counts even on a step without a canvas or with
    // the pointer outside.
    if (list == nullptr || !pointerInside) return;
    // While the button is down the drag point is used, and otherwise the hover point; without a
    // valid one no cursor is drawn.
    const bool pressed = placeValid && hasFlags(STATE_DRAG_MASK);
    if (!pressed && !(cursorValid && hasFlags(STATE_HOVER_MASK))) return;
    DrawListState saved;
    list->pushState(saved);
    list->beginView(nullptr);
    DrawPlacementCursor(*list, pressed ? placePoint : cursorPoint, layer, pressed);
    list->endView();
    list->popState();
}

} // namespace Tarn::Studio::IntegrationUI
