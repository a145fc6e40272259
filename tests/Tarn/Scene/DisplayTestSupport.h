#pragma once

// Shared parts of the display tests: an X11 window through SDL and the read-back of a screen's
// frames (Filament's OpenGL backend under Xvfb with Mesa in the test runs).

#include "DisplayTestHelpers.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/View.h>

#include <gtest/gtest.h>

// Last: the X11 headers under SDL_syswm.h define macros (None, Bool) that others use as names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// Only SDL's window information is used here: drop the X11 macros that break the Filament and
// GoogleTest headers of a source compiled after this one in the same batch.
#undef Always
#undef Bool
#undef None
#undef Status
#undef Success

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tarn::Testing {

/// A shown square window; `native` is its X11 window, null when there is no X server. SDL's
/// video system stays up after it (TarnTest::HoldSdlVideo).
struct SdlTestWindow {
    SdlTestWindow(const char* title, int size) {
        if (!TarnTest::HoldSdlVideo()) return;
        window = SDL_CreateWindow(title, 0, 0, size, size, SDL_WINDOW_SHOWN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            native = reinterpret_cast<void*>(info.info.x11.window);
        }
    }
    ~SdlTestWindow() {
        if (window) SDL_DestroyWindow(window);
    }
    SDL_Window* window = nullptr;
    void* native = nullptr;
};

/**
 * A context on Filament's OpenGL backend drawing into a square test window: its swap chain, one
 * screen over the whole window (post-processing off, so that colours reach the window as
 * written) and a renderer. `ready` is false without an X server.
 */
struct DisplayContext {
    DisplayContext(const char* title, int size) : window(title, size) {
        if (!window.native) return;
        context = std::make_unique<Tarn::Context>(window.native, Tarn::Context::BACKEND_OPENGL);
        swapChain = context->createSwapChain(window.native);
        screen = new Tarn::Screen(*context, nullptr);
        screen->setViewport(0, 0, static_cast<float>(size), static_cast<float>(size));
        screen->getView()->setPostProcessingEnabled(false);
        renderer = context->getEngine()->createRenderer();
        ready = swapChain && renderer;
    }
    ~DisplayContext() {
        if (!context) return;
        if (renderer) context->getEngine()->destroy(renderer);
        context->destroySwapChain();
    }

    SdlTestWindow window;
    std::unique_ptr<Tarn::Context> context;
    filament::SwapChain* swapChain = nullptr;
    Tarn::Screen* screen = nullptr; // an engine object of the context
    filament::Renderer* renderer = nullptr;
    bool ready = false;
};

/**
 * Updates and draws the screen (calling beforeFrame first in every frame, when given) until one
 * read-back of the size x size square at the origin has completed; returns its RGBA bytes, the
 * top row first. draw, when given, draws the frame in place of rendering the screen's View.
 */
inline std::vector<std::uint8_t> ReadBackFrames(Tarn::Context& context, Tarn::Screen& screen,
                                                filament::Renderer& renderer,
                                                filament::SwapChain& swapChain, int size,
                                                const std::function<void()>& beforeFrame = {},
                                                const std::function<void()>& draw = {}) {
    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 4, 0);
    std::atomic<bool> read = false;
    bool requested = false;
    for (int frame = 0; frame < 50 && !read; ++frame) {
        if (beforeFrame) beforeFrame();
        screen.update();
        if (renderer.beginFrame(&swapChain)) {
            if (draw) draw();
            else renderer.render(screen.getView());
            if (frame >= 2 && !requested) {
                requested = true;
                TarnTest::ReadPixels(renderer, size, size, pixels, read);
            }
            renderer.endFrame();
        }
        context.flushAndWait();
    }
    EXPECT_TRUE(read);
    return pixels;
}

/// The RGB of the pixel at (x, y) from the bottom left of a size x size read-back (which holds
/// the top row first).
inline std::array<int, 3> PixelAt(const std::vector<std::uint8_t>& pixels, int size, int x, int y) {
    const std::uint8_t* p = &pixels[(std::size_t(size - 1 - y) * size + x) * 4];
    return {p[0], p[1], p[2]};
}

/// Points the screen's camera straight down from 10 m with a 90-degree view, north (-z) up;
/// returns the scene's canvas, drawing in world space.
inline Tarn::DrawList* LookDownFromTenMetres(Tarn::Screen& screen) {
    filament::math::mat4 camera(1.0);
    camera[1] = {0.0, 0.0, -1.0, 0.0};
    camera[2] = {0.0, 1.0, 0.0, 0.0};
    camera[3] = {0.0, 10.0, 0.0, 1.0};
    screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen.getCamera()->setModelMatrix(camera);
    Tarn::DrawList* canvas = screen.getScene()->getCanvas();
    canvas->setSpaceDomain(0);
    return canvas;
}

/// Looks down from ten metres on a red band over the northern half of what the camera sees: a
/// picture that shows which way is up.
inline void LookDownOnARedNorthernBand(Tarn::Screen& screen) {
    Tarn::DrawList* canvas = LookDownFromTenMetres(screen);
    const filament::math::double3 band[4] = {{-20, 0, 0}, {20, 0, 0}, {20, 0, -20}, {-20, 0, -20}};
    const std::uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    canvas->pushStyleColor(Tarn::DrawListStyle::fillColor, 0xff0000ffu);
    canvas->drawTriangles(band, 4, quad, 6);
    canvas->popStyle(1);
}

/// A red pixel and a blue one (a sky's), as drawn.
inline void AssertRedAndBlue(const std::array<int, 3>& red, const std::array<int, 3>& blue) {
    ASSERT_GT(red[0], 150);
    ASSERT_LT(red[2], 100);
    ASSERT_GT(blue[2], 100);
    ASSERT_LT(blue[0], 100);
}

/// Takes the display's screen's post processor and sky away and unbinds the window.
inline void ReleaseScreen(DisplayContext& display) {
    display.screen->setPostProcessor(nullptr);
    display.screen->getScene()->setSkybox(nullptr);
    display.context->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}

/// Expects a colour within 40 of the expected one in every channel.
inline void ExpectColor(const std::array<int, 3>& actual, const std::array<int, 3>& expected,
                        const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 40) << what << " channel " << c;
}

} // namespace Tarn::Testing
