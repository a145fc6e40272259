#pragma once

#include <cstdint>

namespace Tarn {

/// The engine key code of an SDL scancode: scancodes 4-115, 117-129, 133-164, 176-221 and
/// 224-231 keep their number, every other one gives 0.
std::uint8_t ScancodeToKey(int scancode);

} // namespace Tarn
