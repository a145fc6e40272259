#pragma once

#include <cstdint>

#include <math/vec3.h>

#include "Tarn/Studio/IntegrationUI/ARModel/ARModeNumbers.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"

namespace Tarn {
class DrawList;
}

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;

/**
 * The panel-stamping mode (interaction mode 101): every click on the view's elevation plane
 * places a new AR info panel at the clicked ground point (height 0) in the layer of the current
 * stage that takes models nearest to the current layer; a cursor in that layer's colour shows
 * where (a large red dot when no layer can take it).
 *
 * It takes hover events (for the cursor) and drags (a click is a press and a release); its
 * predicate (set by the AR expansion) keeps it off while Space is held.
 */
class PanelStampingModeInteractionHandler : public InteractionHandler {
public:
    static constexpr int kMode = kModePanelStamping;
    /// Hover 0x1-0x10 and drags 0x80-0x800.
    static constexpr std::uint32_t kEvents = 0xF9F;
    /// The kind number of the AR info panel.
    static constexpr std::int32_t kInfoPanelKind = 103;

    explicit PanelStampingModeInteractionHandler(Context& context);

    /// While the mode is active with a current stage: places a panel when a drag ended in this
    /// frame, then draws the cursor on the screen that holds the pointer.
    void update(float deltaSeconds, SceneVisitor& visitor) override;

    void onHoverBegan(void* data) override;
    void onHoverMoved(void* data) override;
    void onDragBegan(void* data) override;
    void onDragMoved(void* data) override;
    void onDragEnded(void* data) override;

    /**
     * One frame of the mode on one screen: a click that ended since the last step places a panel (once,
     * whatever the number of screens), then the cursor is drawn on the canvas (when given) where
     * the pointer is inside the view. Nothing outside the mode or without a current stage.
     */
    void step(DrawList* list, bool pointerInside);

    /// The layer a new panel goes to, or null.
    static Layer* TargetLayer();
    /**
     * Creates an info panel with an empty name in the layer ("Item - Add", run at once), marks
     * it wholly changed and puts it at (x, 0, z) of the point, standing on the ground there (its
     * lower edge at height 0 once its mesh is built, at its first update). Null when the
     * info-panel kind is not registered or the layer refuses it.
     */
    static Item* PlacePanel(Layer* layer, const filament::math::double3& point);

    filament::math::double3 cursorPoint{0.0};
    filament::math::double3 placePoint{0.0};
    bool cursorValid = false;
    bool placeValid = false;

private:
    // A click ended since the last step. Events come between scene updates, and the node's own
    // drag state does not last until the next one.
    bool mReleasePending = false;
};

} // namespace Tarn::Studio::IntegrationUI
