#pragma once

#include <cstdint>

#include <math/vec3.h>

#include "Tarn/Studio/IntegrationUI/ARModel/ARModeNumbers.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"

namespace Tarn {
class DrawList;
}

namespace Tarn::Studio::IntegrationUI {

class RoutePreview;
class Stage;

/**
 * The path-finding mode (interaction mode 100): taps on the view's elevation plane set the start
 * and then the end of the current project's route preview, and every view shows the cursor of
 * the endpoint the next tap sets, the two endpoints and the route found.
 *
 * It takes hover events (for the cursor) and taps; its predicate (set by the AR expansion) keeps
 * it off while Space is held, so the view can be panned.
 */
class PathFindingModeInteractionHandler : public InteractionHandler {
public:
    static constexpr int kMode = kModePathFinding;
    /// Hover 0x1-0x10 and taps 0x1000.
    static constexpr std::uint32_t kEvents = 0x101F;

    explicit PathFindingModeInteractionHandler(Context& context);

    /// While the mode is active with a current stage: takes a tap of this frame, then draws on
    /// the canvas of the visited screen.
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    /**
     * One frame of the mode on one screen: a tap since the last step sets an endpoint (once, whatever
     * the number of screens), then the overlay is drawn on the canvas (when given); the cursor
     * only where the pointer is inside the view. Nothing outside the mode or without a current
     * stage.
     */
    void step(DrawList* list, bool pointerInside);

    void onHoverBegan(void* data) override;
    void onHoverMoved(void* data) override;
    void onTap(void* data) override;

    filament::math::double3 cursorPoint{0.0};
    filament::math::double3 tapPoint{0.0};
    bool cursorValid = false;
    bool tapValid = false;

private:
    // A tap arrived since the last step. Events come between scene updates, and the node's own
    // tap state does not last until the next one.
    bool mTapPending = false;
};

/**
 * A tap of the path-finding mode: the point on the stage becomes the endpoint that `pickTarget`
 * names (0 from, 1 to), the found route is dropped and the target moves on (0 to 1, 1 to 2). A
 * tap on the current endpoint only moves the target on; with target 2 nothing happens. True
 * when an endpoint changed.
 */
bool ApplyRouteTap(RoutePreview& routing, const filament::math::double3& point, Stage* stage);

/// The cursor glyph at the point, blue for target 0, red for target 1, nothing otherwise.
void DrawRouteCursor(DrawList& list, std::int32_t pickTarget, const filament::math::double3& point);
/// The segments of the found route, a dashed connector with stage-change glyphs between them.
void DrawRoutePath(DrawList& list, const RoutePreview& routing);
/// The glyphs of the endpoints whose stages are alive.
void DrawRouteEndpoints(DrawList& list, const RoutePreview& routing);

/// The colour of the drawn route (R 30, G 144, B 255), as the canvas packs it.
constexpr std::uint32_t kRouteColor = 0xFFFF901Eu;

} // namespace Tarn::Studio::IntegrationUI
