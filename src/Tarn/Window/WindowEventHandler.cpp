/*
 * Provides the small conversions that event handlers share: window to drawable coordinates, SDL
 * modifiers and buttons to engine bits, and the release of event data.
 */
#include "Tarn/Window/WindowEventHandler.h"

#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Window/Window.h"

#include <SDL2/SDL.h>

namespace Tarn {

// For 800 x 600 units and 1600 x 1200 pixels, the point (100, 50) converts to (200, 1100).
DrawableConverter DrawableConverter::of(const Window& window) {
    int w = 0;
    int h = 0;
    int dw = 0;
    int dh = 0;
    window.getSize(w, h);
    window.getDrawableSize(dw, dh);
    return {float(w), float(h), float(dw), float(dh)};
}

std::uint16_t ModifierMask() { return ModifierMaskOf(std::uint16_t(SDL_GetModState())); }

std::uint16_t ModifierMaskOf(std::uint16_t mod) {
    std::uint16_t mask = 0;
    // Each KMOD mask covers the left and right key, so either one sets the bit.
    if (mod & KMOD_SHIFT) mask |= InputSnapshot::MOD_SHIFT;
    if (mod & KMOD_ALT) mask |= InputSnapshot::MOD_ALT;
    if (mod & KMOD_CTRL) mask |= InputSnapshot::MOD_CONTROL;
    if (mod & KMOD_GUI) mask |= InputSnapshot::MOD_SYSTEM;
    return mask;
}

std::uint16_t ButtonBit(std::uint8_t button) noexcept {
    switch (button) {
    case SDL_BUTTON_LEFT: return InputSnapshot::BUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return InputSnapshot::BUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return InputSnapshot::BUTTON_MIDDLE;
    default: return 0;
    }
}

void ReleaseEventData(SDL_Event& event) {
    // Only these types may be touched: in others the same bytes of the union hold different data.
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
    }
}

} // namespace Tarn
