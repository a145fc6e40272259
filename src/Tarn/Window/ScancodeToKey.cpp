/*
 * Passes listed scancodes through unchanged as key values and gives 0 for the others, using a map
 * built on the first call.
 */
#include "Tarn/Window/ScancodeToKey.h"

#include <unordered_map>

namespace Tarn {

std::uint8_t ScancodeToKey(int scancode) {
    static const std::unordered_map<int, std::uint8_t> keys = [] {
        std::unordered_map<int, std::uint8_t> map;
        // Both ends are included: 115 gives 115, while 116 gives 0.
        const int ranges[][2] = {{4, 115}, {117, 129}, {133, 164}, {176, 221}, {224, 231}};
        for (const auto& range : ranges) {
            for (int code = range[0]; code <= range[1]; ++code)
                map.emplace(code, std::uint8_t(code));
        }
        return map;
    }();
    auto it = keys.find(scancode);
    return it != keys.end() ? it->second : 0;
}

} // namespace Tarn
