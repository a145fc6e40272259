#pragma once

#include <cstdint>

namespace Tarn {

/**
 * The frame countdown of an engine window. tick(0) runs at WAIT_CHECK, tick(1) at RENDER:
 *   0 take part normally; 1 reset the input queue, then draw a wait frame; 2 draw a wait frame
 *   (the context's default view only) without taking part; 3 draw only the default view even
 *   when no node needs drawing; 4 draw the window's nodes when at least one is not skipped.
 * A wait of 8 gives one input reset, seven wait frames, then two frames of the default view.
 */
struct WindowCounter {
    static constexpr std::uint8_t TAKE_PART = 0;
    static constexpr std::uint8_t RESET_AND_WAIT = 1;
    static constexpr std::uint8_t WAIT = 2;
    static constexpr std::uint8_t DEFAULT_VIEW = 3;
    static constexpr std::uint8_t DRAW_NODES = 4;
    static constexpr std::uint8_t INVALID = 0xFF;

    std::int32_t wait = 0;   // frames still to wait before taking part again
    std::int32_t redraw = 0; // frames that must still show only the default view

    /// Advances the countdown in mode 0 (WAIT_CHECK) or 1 (RENDER); INVALID for other modes.
    std::uint8_t tick(int mode) noexcept {
        if (mode == 0) {
            if (wait <= 0) return TAKE_PART;
            --wait;
            if (wait == 7) return RESET_AND_WAIT;
            if (wait == 0) {
                redraw = 2;
                return TAKE_PART;
            }
            return WAIT;
        }
        if (mode == 1) {
            if (redraw > 0) {
                --redraw;
                return DEFAULT_VIEW;
            }
            return DRAW_NODES;
        }
        return INVALID;
    }
};

} // namespace Tarn
