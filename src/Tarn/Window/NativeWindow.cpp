/*
 * Gets the X11 window id out of an SDL window, or ends the program.
 */
#include "Tarn/Window/NativeWindow.h"

#include "Tarn/Core/Logger.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdint>
#include <cstdlib>

namespace Tarn {

void* WM_ExtractNativeWindow(WindowManager*, SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to learn which structure layout the caller was built with, so it must
    // be set before the query.
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        // The id is an integer carried in a pointer; it must not be dereferenced.
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.info.x11.window));
    }
    Logger::Instance().Log(LogLevel::Fatal,
                           "WM_ExtractNativeWindow() -> SDL version unsupported! {}",
                           SDL_GetError());
    std::abort();
}

int SetupProcessDpiAwareness() { return 0; }

} // namespace Tarn
