#include "Tarn/Window/X11Pointer.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <cstring>

namespace Tarn {

namespace {

/// A connection of its own to the X server (null when SDL uses another driver or the server
/// cannot be reached): opened at the first use and kept for the program's life.
Display* PointerDisplay() {
    static Display* display = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver != nullptr && std::strcmp(driver, "x11") == 0 ? XOpenDisplay(nullptr)
                                                                    : nullptr;
    }();
    return display;
}

} // namespace

bool QueryX11Pointer(int& x, int& y, std::uint32_t& buttons) {
    Display* display = PointerDisplay();
    if (display == nullptr) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask))
        return false;
    x = rootX;
    y = rootY;
    buttons = 0;
    if ((mask & Button1Mask) != 0) buttons |= SDL_BUTTON_LMASK;
    if ((mask & Button2Mask) != 0) buttons |= SDL_BUTTON_MMASK;
    if ((mask & Button3Mask) != 0) buttons |= SDL_BUTTON_RMASK;
    return true;
}

} // namespace Tarn
