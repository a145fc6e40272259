#pragma once

#include <cstdint>

#include <math/vec3.h>

namespace Tarn {
class Context;
class DrawList;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/// White with the alpha of a strength (1 selected, 0.5 otherwise) times `scale`, clamped to
/// 0..255 and truncated.
std::uint32_t OverlayWhite(float strength, float scale = 1.0f);

/**
 * Draws one glyph of the icon font "::remixicon" (when the context has it) at the point, 16
 * pixels high, in the colour; the draw list's font is restored afterwards.
 */
void DrawOverlayIcon(DrawList& list, Context* context, char32_t glyph,
                     const filament::math::double3& position, std::uint32_t color);

} // namespace Tarn::Studio::IntegrationUI
