#pragma once

#include <math/vec3.h>

#include "Tarn/Plan/GuideSet.h"
#include "Tarn/Plan/PickChannel.h"
#include "Tarn/Scene/ScreenProjectionState.h"

namespace Tarn::Plan {

/**
 * Angle-step line snapping: the pointer is tested against guide lines through `base` in screen
 * space. With `steps` 0 the one line towards `reference` is tested; with n > 0 the 2n lines whose
 * directions are (reference - base) turned about the vertical axis by k * 90 / n degrees
 * (k = 0 .. 2n - 1). The nearest line within `tolerance` pixels (times the screen scale) wins,
 * the first on ties; it writes the point of that line closest to the pointer ray, its unit
 * direction and the squared pixel distance. False, with the outputs untouched, when no line is
 * hit (or base and reference coincide).
 */
bool SnapToGuideLines(const ScreenProjectionState& pointer, const filament::math::double3& base,
                      const filament::math::double3& reference,
                      filament::math::double3& constrained, filament::math::double3& direction,
                      double& distance, int steps, double tolerance);

/**
 * Snaps the pointer to the crossings, then the lines, of a guide set. Unless `unboundedLines`,
 * a pointer outside the screen rectangle of the set's box widened by `radius` pixels finds
 * nothing. A crossing qualifies within sqrt(1.5) times the radius and the nearest wins (kind
 * `AtCrossing`); only when none does, the nearest line within the radius (kind `OnLine`; without
 * `unboundedLines` only between its two points) gives the point of the line closest to the
 * pointer ray. Returns whether anything qualified; `result` is written only then.
 */
bool SnapToGuideCandidates(const GuideSet& guides, const ScreenProjectionState& pointer,
                           GuideSnap& result, double radius, bool unboundedLines);

class Shape;

/**
 * The guides of a drawn shape or graph polyline (the drawing modes 1 and 5), on the channel's
 * latest event. The guide base is the last vertex (the latest plane point without vertices) and
 * the reference direction +x, or along the edge the single vertex snapped to, or towards the
 * vertex before the last. With `shift` the constrained point snaps to the lines every 45 degrees
 * through the base (constraint to the line). The guide direction runs from the constrained point
 * to the last vertex. Marks the guides active; always reports a result.
 */
bool SnapDrawingToGuides(PickChannel& channel, Shape& drawing, bool shift);

/**
 * The guides of a two-point drawing (rectangles, ellipses, stamped templates). One vertex: with
 * `shift` the lines every 45 degrees through it. Two or more: the third point is always held to
 * the line through vertex 1 perpendicular to the first edge, so rectangles get right angles.
 * Marks the guides active; always reports a result.
 */
bool SnapTwoPointDrawingToGuides(PickChannel& channel, Shape& drawing, bool shift);

/**
 * Whether a drag has gone far enough to act on: always in the drawing modes (1 to 5); otherwise
 * the latest picked point must project more than 12 pixels from the pointer at gesture begin and
 * lie more than 0.01 world units from the picked point at gesture begin.
 */
bool IsDragBeyondThreshold(const PickChannel& channel, int mode);

} // namespace Tarn::Plan
