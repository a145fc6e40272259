#pragma once

#include <cstdint>

#include <math/vec3.h>

namespace Tarn {
class Context;
class DrawList;
struct SceneVisitor;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class Appendix;
class GeometryItem;
class Identifiable;
template <class T> struct ObjectReference;

/// White with the alpha of a strength (1 selected, 0.5 otherwise) times `scale`, clamped to
/// 0..255 and truncated.
std::uint32_t OverlayWhite(float strength, float scale = 1.0f);

/**
 * Draws one icon of the icon font "::remixicon" (`kIcon...`, when the context has the font) at
 * the point, 16 pixels high, in the colour; the draw list's font is restored afterwards.
 */
void DrawOverlayIcon(DrawList& list, Context* context, const char* icon,
                     const filament::math::double3& position, std::uint32_t color);

} // namespace Tarn::Studio::IntegrationUI

namespace Tarn::Studio::IntegrationUI {

/**
 * The custom range of a selected owner, in a view drawing in world coordinates: the outline of
 * the range's shape twice in the colour of the owner's layer, first darkened by half and
 * opaque, then in the layer colour at half strength, on canvas layer 2. Nothing while an
 * interaction mode is active, for an owner that is not selected or lies in no layer, or for a
 * range that is unset, gone or hidden. The canvas's styles and state are left as they were.
 */
void DrawCustomRangeHighlight(DrawList& list, const Identifiable* owner,
                              const ObjectReference<GeometryItem>& range);

/// An appendix's view overlay from the scene's pass over its host's node: in the visited
/// screen's view, on the screen's canvas (nothing without one).
void DrawViewOverlayInScene(Appendix& appendix, SceneVisitor& visitor);

} // namespace Tarn::Studio::IntegrationUI
