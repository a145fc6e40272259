#pragma once

#include <math/vec2.h>

namespace Tarn {
class DrawList;
class Offscreen;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class Project;
class StreetViewItem;

/**
 * The Street Viewer window: the panorama image of the street-view item selected first in the
 * project, sized to the window, zoomed with the wheel (1 to 3 times) about the pointer's half
 * of the view and panned by dragging. It starts closed and opens itself, at zoom 1, whenever the
 * item's viewer selects another panorama; its close button closes it. One for the process; main
 * thread.
 */
class StreetViewerWindow {
public:
    using float2 = filament::math::float2;

    static StreetViewerWindow& Instance();
    /// Lets go of the project's item and panorama when a project is disposed (a new one
    /// opened): nothing of it is kept or asked about afterwards.
    StreetViewerWindow();

    /// Binds the window to a project; another project gets a new overlay draw list on its
    /// engine context.
    void bindProject(Project* project);
    /// Follows the project's selection to its street-view item and that item's selected
    /// panorama; true when there is an image to show.
    bool update();
    /**
     * When the panorama's camera has an off-screen view and the item's stage has annotations
     * (in layers that take them): draws them as boxes over the panorama image into the overlay
     * draw list, seen from the camera, and renders the view. True when it rendered.
     */
    bool drawOverlay();
    /// update, the overlay, then the window itself.
    void render();

    /// zoom + wheel x step, kept in [1, 3].
    static float Zoom(float zoom, float wheel, float step);
    /**
     * The scroll of one axis after the zoom changed by `ratio`: scaled about the view's near
     * edge when the pointer lies in the near half of the view, else about its far edge.
     */
    static float RescaleScroll(float scroll, float view, float pointer, float ratio);
    /// The largest rectangle of the image's aspect (width / height) inside view x zoom.
    static float2 FitImage(float2 view, float aspect, float zoom);

    Project* project = nullptr;
    StreetViewItem* item = nullptr;
    const void* image = nullptr;        ///< the panorama shown (a viewer object); not owned
    DrawList* overlay = nullptr;        ///< engine object of the project's context
    Offscreen* overlayTarget = nullptr; ///< the panorama camera's off-screen view; not owned
    bool sizePending = true;
    bool open = false;
    float zoomStep = 0.05f;
    float zoom = 1.0f;
    float2 viewSize{0.0f, 0.0f};
    float panFactor = 1.0f;
    float2 lastPointer{0.0f, 0.0f};

private:
    void window(bool overlayDrawn);
    float2 mScroll{0.0f, 0.0f};
    float mPreviousZoom = 1.0f;
    bool mHasGeometry = false;
    float2 mContentMin{0.0f, 0.0f};
    float2 mContentMax{0.0f, 0.0f};
};

/// The Street Viewer content callback: binds the current project and renders the window.
void RenderStreetViewerWindow();
/// While the window is closed: binds the current project and follows its selection, which opens
/// the window when a street-view item shows a new panorama.
void FollowStreetViewSelection();

} // namespace Tarn::Studio::IntegrationUI
