#pragma once

#include <cstdint>

namespace Tarn {

/// The low 16 bits of v spread to the even bits of the result (bit i to bit 2i).
inline std::uint32_t SpreadBits16(std::uint32_t v) {
    v &= 0xFFFFu;
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

/// The place of the cell (x, y) of a 65536 x 65536 grid along the Z-order (Morton) curve: x in
/// the even bits, y in the odd ones. Cells near each other mostly get keys near each other.
inline std::uint32_t ZOrderKey(std::uint32_t x, std::uint32_t y) {
    return SpreadBits16(x) | (SpreadBits16(y) << 1);
}

} // namespace Tarn
