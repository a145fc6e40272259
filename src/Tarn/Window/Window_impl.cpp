/*
 * Creates an SDL window or wraps a native one, then forwards calls to it. If SDL fails, the
 * constructors log the error and leave mWindow null instead of throwing. Calls go to mWindow,
 * except the primary and drawable size queries, which ask mPrimary; the two differ only when a
 * wrapped handle already belonged to an earlier SDL window. The SDL window lives until destroy()
 * is called.
 */
#include "Tarn/Window/Window_impl.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Window/NativeWindow.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace Tarn {

namespace {

// Turns one coordinate into SDL's form. With a display origin of 1920, 100 becomes 2020, while -1
// and -2 become SDL's centred and undefined markers, so neither can serve as an offset.
int placement(int value, int origin, int display) {
    if (value == -2) return int(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display));
    if (value == -1) return int(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    return origin + value;
}

void logCreateFailure() {
    Logger::Instance().Log(LogLevel::Warning,
                           "Window_impl failed to create SDL_Window. SDL Error Message: {}",
                           SDL_GetError());
}

} // namespace

Window_impl::Window_impl(const WindowOptions& options) {
    const int display = options.getDisplayIndex();
    const int count = SDL_GetNumVideoDisplays();
    int originX = 0;
    int originY = 0;
    // With an index out of range, or when the bounds query fails, the origin stays 0 and the
    // position counts as global desktop coordinates.
    if (display >= 0 && display < count) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) == 0) {
            originX = bounds.x;
            originY = bounds.y;
        }
    }
    mWindow = SDL_CreateWindow(options.getTitle().c_str(),
                               placement(options.getX(), originX, display),
                               placement(options.getY(), originY, display), options.getWidth(),
                               options.getHeight(), options.getFlags());
    // Records which constructor ran, not success: it is set even when mWindow is null.
    mCreated = true;
    if (mWindow) {
        mWindowId = SDL_GetWindowID(mWindow);
        mPrimary = mWindow;
    } else {
        logCreateFailure();
    }
}

Window_impl::Window_impl(WindowManager& manager, void* nativeWindow, bool openGL) {
    // SDL reads this hint, a window pointer in %p form, while wrapping, so it must be set before
    // SDL_CreateWindowFrom.
    if (manager.windowCount() > 0 && openGL) {
        if (Window* first = manager.getWindow(0)) {
            char text[30];
            std::snprintf(text, sizeof(text), "%p", static_cast<void*>(first->getSDLWindow()));
            SDL_SetHint(SDL_HINT_VIDEO_WINDOW_SHARE_PIXEL_FORMAT, text);
        }
    }
    mWindow = SDL_CreateWindowFrom(nativeWindow);
    mCreated = false;
    if (!mWindow) {
        logCreateFailure();
        return;
    }
    mWindowId = SDL_GetWindowID(mWindow);
    mPrimary = mWindow;
    // SDL numbers windows upwards from 1, so lower ids are older windows. If the new window is 4
    // and window 2 wraps the same handle, mPrimary and mWindowId become window 2's while mWindow
    // stays the new one. Ids of destroyed windows yield null and are passed over.
    for (std::uint32_t id = 1; mWindowId > 1 && id < mWindowId; ++id) {
        SDL_Window* earlier = SDL_GetWindowFromID(id);
        if (earlier && WM_ExtractNativeWindow(&manager, earlier) == nativeWindow) {
            mPrimary = earlier;
            mWindowId = id;
            break;
        }
    }
}

std::string Window_impl::getTitle() const {
    const char* title = SDL_GetWindowTitle(mWindow);
    return title ? title : "";
}

void Window_impl::getPosition(int& x, int& y) const { SDL_GetWindowPosition(mWindow, &x, &y); }

void Window_impl::getSize(int& w, int& h) const { SDL_GetWindowSize(mWindow, &w, &h); }

void Window_impl::getPrimarySize(int& w, int& h) const { SDL_GetWindowSize(mPrimary, &w, &h); }

// Subtracts the window's position from the global pointer: 500,300 over a window at 400,250 gives
// 100,50. The result is negative or beyond the window's size when the pointer is outside.
void Window_impl::getMousePosition(int& x, int& y) const {
    int gx = 0;
    int gy = 0;
    GetGlobalMouseState(gx, gy);
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(mWindow, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
}

void Window_impl::getBordersSize(int& top, int& left, int& bottom, int& right) const {
    SDL_GetWindowBordersSize(mWindow, &top, &left, &bottom, &right);
}

std::uint32_t Window_impl::getFlags() const { return SDL_GetWindowFlags(mWindow); }

bool Window_impl::isHidden() const { return (getFlags() & SDL_WINDOW_HIDDEN) != 0; }

bool Window_impl::isBorderless() const { return (getFlags() & SDL_WINDOW_BORDERLESS) != 0; }

void Window_impl::setTitle(const std::string& title) { SDL_SetWindowTitle(mWindow, title.c_str()); }

void Window_impl::setPosition(int x, int y) { SDL_SetWindowPosition(mWindow, x, y); }

void Window_impl::setSize(int w, int h) { SDL_SetWindowSize(mWindow, w, h); }

void Window_impl::setHidden(bool hidden) {
    if (hidden) {
        SDL_HideWindow(mWindow);
    } else {
        SDL_ShowWindow(mWindow);
    }
}

void Window_impl::setBorderless(bool borderless) {
    SDL_SetWindowBordered(mWindow, borderless ? SDL_FALSE : SDL_TRUE);
}

void Window_impl::setResizable(bool resizable) {
    SDL_SetWindowResizable(mWindow, resizable ? SDL_TRUE : SDL_FALSE);
}

// Restoring first lets two false flags mean a normal window. Minimizing comes last, so with both
// flags set the window ends up minimized.
void Window_impl::setWindowState(bool minimized, bool maximized) {
    SDL_RestoreWindow(mWindow);
    if (maximized) SDL_MaximizeWindow(mWindow);
    if (minimized) SDL_MinimizeWindow(mWindow);
}

void Window_impl::raise(bool withKeyboard) {
    SDL_RaiseWindow(mWindow);
    // A window manager activates the raised window; a bare X server leaves the keyboard where
    // it was unless it is handed over.
    if (withKeyboard) SDL_SetWindowInputFocus(mWindow);
}

// Destroys only mWindow; an earlier window held as mPrimary is merely forgotten. Clearing the
// pointers makes a second call do nothing, and mWindowId keeps its value.
void Window_impl::destroy() {
    if (mWindow) SDL_DestroyWindow(mWindow);
    mWindow = nullptr;
    mPrimary = nullptr;
}

// Counts pixels, so on a high-DPI display it can exceed what getPrimarySize reports for the same
// window.
void Window_impl::getDrawableSize(int& w, int& h) const {
    SDL_GL_GetDrawableSize(mPrimary, &w, &h);
}

} // namespace Tarn
