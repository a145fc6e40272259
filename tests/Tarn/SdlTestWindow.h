#pragma once

// Include this header last: the X11 headers under SDL_syswm.h define macros (None, Bool) that
// other headers use as names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace Tarn::test {

/// A square SDL window on the X server (Xvfb in the test runs) for the display tests; native is
/// its X11 window, or null when there is no X server.
struct SdlTestWindow {
    SdlTestWindow(const char* title, int size) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            return;
        }
        window = SDL_CreateWindow(title, 0, 0, size, size, SDL_WINDOW_SHOWN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            native = reinterpret_cast<void*>(info.info.x11.window);
        }
    }
    ~SdlTestWindow() {
        if (window) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }
    SdlTestWindow(const SdlTestWindow&) = delete;
    SdlTestWindow& operator=(const SdlTestWindow&) = delete;

    SDL_Window* window = nullptr;
    void* native = nullptr;
};

} // namespace Tarn::test
