#pragma once

#include <math/vec3.h>

#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"

namespace Tarn {
class DrawList;
}

namespace Tarn::Studio::IntegrationUI {

class Layer;

/**
 * Object labeling (mode 8): follows the pointer on the elevation plane, draws a marker and the
 * box the new annotation would take, and on the release of a drag adds an annotation at height
 * 0 to the layer of the current stage that takes annotations nearest to the current layer.
 */
class LabelingModeInteractionHandler : public InteractionHandler {
public:
    explicit LabelingModeInteractionHandler(Context& context);

    /// Draws the preview on the screen that holds the pointer; creates the annotation when a
    /// drag ended this frame.
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    /// One frame on the screen that holds the pointer, drawing into its canvas.
    void step(DrawList& list);

    void onHoverBegan(void* data) override;
    void onHoverMoved(void* data) override;
    void onHoverEnded(void* data) override;
    void onDragBegan(void* data) override;
    void onDragMoved(void* data) override;
    void onDragEnded(void* data) override;

    /// The layer a new annotation goes to, or null.
    static Layer* TargetLayer();

    filament::math::double3 hoverPoint{0.0};
    filament::math::double3 dragPoint{0.0};
    bool hoverValid = false;
    bool dragValid = false;

private:
    void drawPreview(DrawList& list, const filament::math::double3& point, Layer* layer,
                     bool dragging);
};

} // namespace Tarn::Studio::IntegrationUI
