#pragma once

#include <cstdint>
#include <string>

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

namespace Tarn {
class DrawList;
class Screen;
}

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Project;
class Selection;
class Stage;
struct MeasureHelperSettings;

/**
 * What the screen overlays draw with: the engine's draw list in the editor, a recorder in tests.
 * Style slots are those of the draw list's style table (6 line width, 7 line colour, 12 draw
 * flags, 13 text size, 14 text colour, 17 text alignment, 20 and 21 the text outline).
 */
class OverlayCanvas {
public:
    virtual ~OverlayCanvas() = default;
    virtual void setLayer(int layer) = 0;
    virtual int layer() const = 0;
    virtual void setSpaceDomain(int domain) = 0;
    virtual int spaceDomain() const = 0;
    virtual void setTextSpaceDomain(int domain) = 0;
    virtual int textSpaceDomain() const = 0;
    virtual void pushStyleInt(int slot, std::int32_t value) = 0;
    virtual void pushStyleFloat(int slot, float value) = 0;
    virtual void pushStyleColor(int slot, std::uint32_t abgr) = 0;
    virtual void popStyle(int count) = 0;
    /// World geometry relative to the view origin (space domain 1).
    virtual bool pushViewOrigin() = 0;
    /// Geometry around the anchor scaled to `pixels` screen pixels per unit.
    virtual bool pushScreenScale(const filament::math::double3& anchor, double pixels) = 0;
    virtual void popTransform(int count) = 0;
    /// Two points per segment.
    virtual void drawLines(const filament::math::double3* points, std::size_t count) = 0;
    virtual void drawPoints(const filament::math::double3* points, std::size_t count) = 0;
    /// Columns 0-2: half axes, column 3: centre.
    virtual void drawOrientedBox(const filament::math::mat4& box) = 0;
    virtual void drawCircle(const filament::math::double3& centre,
                            const filament::math::double3& normal, double radius, int segments) = 0;
    /// Draws the text; its width in pixels (where the next text of a line goes).
    virtual double drawText(const std::string& text, const filament::math::double3& position) = 0;
    /// Clip-space y of a world point (0, y, 0) as the screen shows it.
    virtual double clipY(double worldY) const = 0;
    /// Viewport width and height in pixels, and the display scale.
    virtual float viewportWidth() const = 0;
    virtual float viewportHeight() const = 0;
    virtual float displayScale() const = 0;
    /// Viewport origin in window pixels (bottom left).
    virtual float viewportLeft() const = 0;
    virtual float viewportBottom() const = 0;
    /// Whether the pointer is over this view, and where (window pixels, origin bottom left).
    virtual bool pointerInside() const = 0;
    virtual filament::math::double2 pointer() const = 0;
    /// Where the pointer's ray meets the ground plane y = 0 (world); false when it runs
    /// parallel to it.
    virtual bool groundUnderPointer(MeasureHelperSettings& settings,
                                    filament::math::double3& world) = 0;
    /// Where north (the world's -z) points on the view's screen, as a unit direction in pixels
    /// (y up); false when the view looks along it (north neither up nor aside on the screen).
    virtual bool northOnScreen(filament::math::double2& direction) const = 0;
};

/// The screen overlay of one view (0 perspective, 1 top, 2 front, 3 right) and one frame.
struct ScreenOverlayContext {
    const Project* project = nullptr;
    int viewIndex = 0;
    const Screen* screen = nullptr; ///< the view's screen (matches the asset drop state)
};

/**
 * Everything drawn over one view: outlines of the selected items, the asset drop marker (top
 * and perspective views), the caption (screen name, current stage, layer and plan-edit target),
 * in the side views the level lines of every stage (the current one last and stronger), in the
 * plan views (perspective and top) the north arrow, and the measuring label under the pointer
 * while the helper is on.
 */
void RenderScreenOverlays(const ScreenOverlayContext& context, OverlayCanvas& canvas);
void DrawScreenCaption(const ScreenOverlayContext& context, OverlayCanvas& canvas);
void DrawStageLevelLines(const Stage& stage, bool current, OverlayCanvas& canvas);
/// An outline around each selected item that shows a scene node with a non-empty box, in the
/// colour of its layer.
void DrawSelectionBounds(const Selection& selection, OverlayCanvas& canvas);
/// A ring, point and axes in the layer's brightened colour; without a layer a large red point.
void DrawAssetDropMarker(OverlayCanvas& canvas, const Layer* layer,
                         const filament::math::double3& point);
/// The north arrow in the top right corner of a plan view (perspective and top): a shaft from
/// the corner's centre towards north as the view shows it, its head and an "N" beyond the tip.
void DrawNorthArrow(OverlayCanvas& canvas);
/// The ground coordinates under the pointer, beside it: east and north, or east, north and height;
/// with a segment text (the distance and bearing of what is being drawn), that a line below.
void DrawMeasureLabel(MeasureHelperSettings& settings, OverlayCanvas& canvas,
                      const std::string& segment = {});

/// Where the pointer is (window pixels) in the window that shows the view: through the view's
/// own window node, or for the views of a group that share their root's screen (top, front and
/// right) through the root's. False when the view is shown in no window.
bool ViewPointer(const Screen& view, filament::math::double2& at);

/// The world box of an item's scene node (columns 0-2 half axes, 3 the centre); false without
/// a shown node or for an empty box.
bool SelectionBox(const Item& item, filament::math::mat4& box);

/// A colour of three floats as ABGR bytes with alpha 255 (x 255 + 0.5, truncated).
std::uint32_t DisplayColor(const filament::math::float3& rgb, std::uint8_t alpha = 255);

/// Hooks the overlays into the scene draw list of each of the four views.
void InitializeGlobalDrawList();

} // namespace Tarn::Studio::IntegrationUI
