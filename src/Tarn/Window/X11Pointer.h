#pragma once

#include <cstdint>

namespace Tarn {

/// Asks the X server SDL draws on where the pointer is now (root coordinates) and which buttons
/// are held (SDL's button mask). False when SDL uses another video driver or the server cannot be
/// reached; the values are then untouched.
bool QueryX11Pointer(int& x, int& y, std::uint32_t& buttons);

} // namespace Tarn
