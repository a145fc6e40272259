#pragma once

#include <cstdint>
#include <string>

#include <math/vec3.h>

namespace Tarn {
class DrawList;
}

namespace Tarn::Studio::IntegrationUI {

class Layer;
class Project;
class Stage;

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
    /// Two points per segment.
    virtual void drawLines(const filament::math::double3* points, std::size_t count) = 0;
    virtual void drawText(const std::string& text, const filament::math::double3& position) = 0;
    /// Clip-space y of a world point (0, y, 0) as the screen shows it.
    virtual double clipY(double worldY) const = 0;
    /// Viewport width and height in pixels, and the display scale.
    virtual float viewportWidth() const = 0;
    virtual float viewportHeight() const = 0;
    virtual float displayScale() const = 0;
};

/// The screen overlay of one view (0 perspective, 1 top, 2 front, 3 right) and one frame.
struct ScreenOverlayContext {
    const Project* project = nullptr;
    int viewIndex = 0;
};

/// The caption (screen name, current stage and layer) and, in the side views, the level lines
/// of every stage (the current one last and stronger).
void RenderScreenOverlays(const ScreenOverlayContext& context, OverlayCanvas& canvas);
void DrawScreenCaption(const ScreenOverlayContext& context, OverlayCanvas& canvas);
void DrawStageLevelLines(const Stage& stage, bool current, OverlayCanvas& canvas);

/// A colour of three floats as ABGR bytes with alpha 255 (x 255 + 0.5, truncated).
std::uint32_t DisplayColor(const filament::math::float3& rgb, std::uint8_t alpha = 255);

/// Hooks the overlays into the scene draw list of each of the four views.
void InitializeGlobalDrawList();

} // namespace Tarn::Studio::IntegrationUI
