#pragma once

#include <cstdint>

namespace Tarn {

/**
 * A pleasant random colour: the hue of the next of ten base colours, shifted by a random
 * amount, with saturation 0.45-0.6 and full value. Draws from the C library's rand(), so the
 * colours follow the process's seed. Packed as red in bits 0-7, green 8-15, blue 16-23 and
 * alpha (255) in 24-31.
 */
std::uint32_t randomColor();

/// The same kind of colour (a new draw) written as red, green, blue, 255.
void randomColorBytes(std::uint8_t* rgba);

} // namespace Tarn
