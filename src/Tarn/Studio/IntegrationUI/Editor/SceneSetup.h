#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

namespace Tarn {
class Screen;
class WindowNode;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * The four linked views over the main screen's scene: three screens shared with the main
 * screen, and for each view a plain-colour sky, a grid, gestures and an orbit camera posed as
 * perspective (0), top (1), front (2) or right (3). Skies and grids are kept in the global
 * context as "skybox.0$<i>" and "grid.0$<i>". Posts SyncViewCameras to POST_INPUT.
 */
void InitializeMultiViewScreen();
/// Creates the four views' transform gizmos ("gizmo.0$0" to "gizmo.0$3"), each shown in its own
/// view only, moving in world space, with the edit session's callbacks. They let go of their
/// target when the project is replaced.
void InitializeGizmos();
/**
 * Every frame after the shortcuts: in navigation (mode 0) the four gizmos take the scene node of
 * the first selected item when that item carries the gizmo (a model, an image, ...), so that
 * choosing an operation (Q, W, E, R) shows its handles on it; otherwise they have no target.
 */
void UpdateGizmoTargets();

/**
 * The UI screen's viewport, the content scale (drawable / window width times the UI scale) of
 * the four views and the UI screen, and the UI's clipboard over SDL's.
 */
void InitializeScreenUI(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight,
                        float uiScale);
/// The resize hook of the UI screen's window node: the UI takes its window's whole drawable
/// area, so the editor's layout follows the window when it is resized.
void FollowWindowWithScreenUI(WindowNode& node);
/// What InitializeScreenUI computes and installs again after a resize.
void UpdateUIScaleOnResize(int windowWidth, int windowHeight, int drawableWidth,
                           int drawableHeight);

/// Every frame at POST_INPUT: the views follow the one the author moved, and the current
/// stage's elevation (or a "focus" request).
void SyncViewCameras();
/// Turns the top view north-up (yaw 0: north at the top of the screen). Its yaw is linked to
/// the perspective view's unless the preference "Top views north-up" keeps it so.
void TurnTopViewsNorthUp();

/// Applies the preference values that changed since the last frame to skies, grids, scenes,
/// views and the tile cache.
void ApplyPreferenceChanges();

/**
 * A view's own effects as its preference entry says: shadowing and post-processing. Filament's
 * post-processing pass also encodes the view's colours for the window (sRGB), so it stays on:
 * post-processing switched off drops the effects it adds (multisampling, anti-aliasing,
 * dithering, bloom) and switched on again gives back the ones the view had.
 */
void ApplyViewEffects(Tarn::Screen& view, bool shadows, bool postProcessing);

/// The camera model matrix of a look-at pose (single precision as the views are posed).
filament::math::mat4 LookAtMatrix(filament::math::float3 eye, filament::math::float3 target,
                                  filament::math::float3 up);

/// The half width at the near plane of the views' 45-degree frustum: tan(pi/8) * near.
double ViewHalfExtent(double nearPlane);

/// The bit mask of the shown layer types (bit 1 Object ... bit 7 Labeling; bit 0 never set).
unsigned char VisibleLayerMask(const bool visible[7]);

} // namespace Tarn::Studio::IntegrationUI
