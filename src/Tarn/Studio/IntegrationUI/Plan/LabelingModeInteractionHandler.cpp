/*
 * Keeps the last plane point of the hover and of the drag, and turns them into a preview or a new
 * annotation once per frame. The pointer callbacks only store a point and whether it is valid;
 * `update` picks the screen under the pointer, and `step` reads the node's state flags to choose
 * between drag, release and hover. Creation therefore happens in the frame update, not in the
 * callback. The preview and the creation use the same target layer.
 */
#include "Tarn/Studio/IntegrationUI/Plan/LabelingModeInteractionHandler.h"

#include <algorithm>
#include <cmath>

#include <math/quat.h>

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/InputHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Plan/Renderer.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlacementCursor.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::mat4;
using Slot = DrawListStyle::Slot;

namespace {

// `data` has to point to a PickResult. When the ray misses the plane, `point` keeps its old value
// and only `valid` turns false, so the point must not be used without checking the flag.
void Pick(void* data, double3& point, bool& valid) {
    valid = data != nullptr && PickOnElevationPlane(*static_cast<const PickResult*>(data), point);
}

} // namespace

LabelingModeInteractionHandler::LabelingModeInteractionHandler(Context& context)
    : InteractionHandler(context) {}

void LabelingModeInteractionHandler::onHoverBegan(void* data) {
    Pick(data, hoverPoint, hoverValid);
}
void LabelingModeInteractionHandler::onHoverMoved(void* data) {
    Pick(data, hoverPoint, hoverValid);
}
void LabelingModeInteractionHandler::onHoverEnded(void* data) {
    Pick(data, hoverPoint, hoverValid);
}
void LabelingModeInteractionHandler::onDragBegan(void* data) { Pick(data, dragPoint, dragValid); }
void LabelingModeInteractionHandler::onDragMoved(void* data) { Pick(data, dragPoint, dragValid); }
void LabelingModeInteractionHandler::onDragEnded(void* data) { Pick(data, dragPoint, dragValid); }

Layer* LabelingModeInteractionHandler::TargetLayer() {
    Selection* selection = DocumentContext::Instance().GetSelection();
    if (selection == nullptr || selection->currentStage == nullptr) return nullptr;
    return Stage::FindLayerForItemKind(selection->currentStage, kItemTypeAnnotation);
}

void LabelingModeInteractionHandler::update(float, SceneVisitor& visitor) {
    DocumentContext& document = DocumentContext::Instance();
    Selection* selection = document.GetSelection();
    if (document.CurrentMode() != InteractionMode::ObjectLabeling || selection == nullptr ||
        selection->currentStage == nullptr)
        return;
    Screen* screen = visitor.getScreen();
    DrawList* list = visitor.getCanvas();
    // Only the screen with the pointer inside goes on, so other screens visited in the same frame
    // neither draw a preview nor handle the release.
    if (screen == nullptr || list == nullptr ||
        !(screen->getInputFlags() & InputHandler::INPUT_INSIDE)) {
        return;
    }
    step(*list);
}

void LabelingModeInteractionHandler::step(DrawList& list) {
    Layer* layer = TargetLayer();
    const bool dragging = hasFlags(STATE_DRAG_MASK);
    // A drag wins over a hover. If the drag's last ray missed the plane, dragValid is false and a
    // release creates nothing.
    if (dragValid && dragging) {
        drawPreview(list, dragPoint, layer, true);
        if (hasFlags(STATE_DRAG_ENDED) && layer != nullptr) {
            // The annotation is placed at height 0 whatever the elevation of the picked point,
            // with the identity rotation (w = 1).
            CreateAnnotationInLayer(layer, double3(dragPoint.x, 0.0, dragPoint.z),
                                    filament::math::quat(1.0, 0.0, 0.0, 0.0));
            // Uses up the drag: a further step while the ended flag is still set would otherwise
            // add a second annotation. The next drag callback that meets the plane makes it valid
            // again.
            dragValid = false;
        }
    } else if (hoverValid && hasFlags(STATE_HOVER_MASK)) {
        drawPreview(list, hoverPoint, layer, false);
    }
}

// Without a layer only the cursor is drawn. The state and view pushed here must be closed in
// reverse order at the end, on every path.
void LabelingModeInteractionHandler::drawPreview(DrawList& list, const double3& point, Layer* layer,
                                                 bool dragging) {
    const float amount = dragging ? 0.15f : 0.3f;
    DrawListState saved;
    list.pushState(saved);
    list.beginView(nullptr);
    DrawPlacementCursor(list, point, layer, dragging);

    // The box the annotation would take: the template's, or half a unit each way.
    if (layer != nullptr) {
        Selection* selection = DocumentContext::Instance().GetSelection();
        AnnotationItem* pattern = selection != nullptr && selection->project != nullptr
                                          ? selection->project->labelingTemplate
                                          : nullptr;
        mat4 box;
        if (pattern != nullptr) {
            const Box local = pattern->localBounds();
            mat4 frame;
            // A flat template still gets a visible box: a half extent of 0 becomes 0.01, while 2
            // stays 2.
            for (int axis = 0; axis < 3; ++axis)
                frame[axis][axis] = std::max(0.01, local.halfExtent[axis]);
            frame[3] = filament::math::double4(local.center, 1.0);
            box = pattern->worldTransform() * frame;
        } else {
            for (int axis = 0; axis < 3; ++axis) box[axis][axis] = 0.5;
        }
        // Replaces the translation after the template's transform was applied. The box keeps the
        // template's rotation and scale, but its centre lies at the pointer at height 0, whatever
        // the template's own position or centre offset.
        box[3] = filament::math::double4(point.x, 0.0, point.z, 1.0);
        int boxStyles = list.pushStyleInt(Slot::drawFlags, 2);
        boxStyles += list.pushStyleFloat(Slot::lineWidth, 0.5f);
        const std::uint32_t line = Plan::BrightenColor(PackedLayerColor(layer), amount);
        // Keeps the colour bits and divides the top byte, the alpha, by four: 0xFF becomes 255 / 4
        // = 63, or 0x3F, so 0xFF804020 turns into 0x3F804020.
        boxStyles += list.pushStyleColor(Slot::lineColor,
                                         (line & 0x00FFFFFFu) | (((line >> 24) / 4u) << 24));
        list.drawOrientedBox(box);
        list.popStyle(boxStyles);
    }
    list.endView();
    list.popState();
}

} // namespace Tarn::Studio::IntegrationUI
