#pragma once

#include <cstdint>

union SDL_Event;

namespace Tarn {

class Window;

/**
 * Turns a window's SDL events into input events of its input queue, once per frame at
 * PRE_INPUT (after the window manager distributed SDL's events to the windows). Every window
 * gets a WindowEventHandlerDefault; applications install their own with
 * Window::setEventHandler.
 */
class WindowEventHandler {
public:
    virtual void handle(Window& window) = 0;
    virtual ~WindowEventHandler() = default;
};

/// Converts window coordinates (screen units, origin top-left) to drawable pixels with the
/// origin at the bottom-left, for a window of w x h units and dw x dh pixels:
/// (dw / w * x, dh / h * (h - y)), truncated toward zero.
struct DrawableConverter {
    float w = 1.0f;
    float h = 1.0f;
    float dw = 1.0f;
    float dh = 1.0f;

    /// Reads both sizes of the window.
    static DrawableConverter of(const Window& window);

    void operator()(int& x, int& y) const noexcept {
        const int cx = int(dw / w * float(x));
        const int cy = int(dh / h * (h - float(y)));
        x = cx;
        y = cy;
    }
};

/// The held-modifier mask of SDL's keyboard state (shift 0x220, alt 0x110, control 0x88,
/// system key 0x400).
std::uint16_t ModifierMask();
/// The same mask of an SDL modifier state (an event's keysym.mod).
std::uint16_t ModifierMaskOf(std::uint16_t sdlModifiers);
/// SDL's mouse button number as a button bit (left 0x1, right 0x2, middle 0x4, others 0).
std::uint16_t ButtonBit(std::uint8_t button) noexcept;
/// Frees what SDL handed over with an event (the text of drop-file and drop-text events). The
/// event's pointer is cleared, so a second call does nothing.
void ReleaseEventData(SDL_Event& event);

} // namespace Tarn
