#pragma once

// Shared parts of the display tests: an X11 window through SDL and the read-back of a screen's
// frames (Filament's OpenGL backend under Xvfb with Mesa in the test runs).

#include "Tarn/Context.h"
#include "Tarn/Screen.h"

#include <filament/Renderer.h>

#include <backend/PixelBufferDescriptor.h>

#include <gtest/gtest.h>

// Last: the X11 headers under SDL_syswm.h define macros (None, Bool) that others use as names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tarn::Testing {

/// A shown square window; `native` is its X11 window, null when there is no X server.
struct SdlTestWindow {
    SdlTestWindow(const char* title, int size) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow(title, 0, 0, size, size, SDL_WINDOW_SHOWN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            native = reinterpret_cast<void*>(info.info.x11.window);
        }
    }
    ~SdlTestWindow() {
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    SDL_Window* window = nullptr;
    void* native = nullptr;
};

/**
 * Updates and draws the screen (calling beforeFrame first in every frame, when given) until one
 * read-back of the size x size square at the origin has completed; returns its RGBA bytes, the
 * top row first.
 */
inline std::vector<std::uint8_t> ReadBackFrames(Tarn::Context& context, Tarn::Screen& screen,
        filament::Renderer& renderer, filament::SwapChain& swapChain, int size,
        const std::function<void()>& beforeFrame = {}) {
    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 4, 0);
    std::atomic<bool> read = false;
    bool requested = false;
    for (int frame = 0; frame < 50 && !read; ++frame) {
        if (beforeFrame) beforeFrame();
        screen.update();
        if (renderer.beginFrame(&swapChain)) {
            renderer.render(screen.getView());
            if (frame >= 2 && !requested) {
                requested = true;
                renderer.readPixels(0, 0, size, size,
                        filament::backend::PixelBufferDescriptor(pixels.data(), pixels.size(),
                                filament::backend::PixelDataFormat::RGBA,
                                filament::backend::PixelDataType::UBYTE,
                                [](void*, size_t, void* user) { static_cast<std::atomic<bool>*>(user)->store(true); },
                                &read));
            }
            renderer.endFrame();
        }
        context.flushAndWait();
    }
    EXPECT_TRUE(read);
    return pixels;
}

} // namespace Tarn::Testing
