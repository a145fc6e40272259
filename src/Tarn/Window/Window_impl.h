#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace Tarn {

class Window;
class WindowManager;
class WindowOptions;

/**
 * The SDL side of an engine window: the SDL window it created (or wrapped around a native
 * window) and every SDL call made on it. Main thread only.
 */
class Window_impl {
public:
    /// Creates the SDL window from options (display origin, centred -1, undefined -2).
    explicit Window_impl(const WindowOptions& options);
    /// Wraps a native window. With windows already in the manager, the new one shares the first
    /// one's pixel format (OpenGL). When the handle belongs to an earlier SDL window, that one
    /// becomes the primary window and gives the SDL window id.
    Window_impl(WindowManager& manager, void* nativeWindow, bool openGL);

    Window_impl(const Window_impl&) = delete;
    Window_impl& operator=(const Window_impl&) = delete;

    SDL_Window* getSDLWindow() const noexcept { return mWindow; }
    SDL_Window* getPrimaryWindow() const noexcept { return mPrimary; }
    std::uint32_t getSDLWindowID() const noexcept { return mWindowId; }
    bool isCreated() const noexcept { return mCreated; }
    void setWindow(Window* window) noexcept { mOwner = window; }
    Window* getWindow() const noexcept { return mOwner; }

    std::string getTitle() const;
    void getPosition(int& x, int& y) const;
    void getSize(int& w, int& h) const;
    void getPrimarySize(int& w, int& h) const;
    void getMousePosition(int& x, int& y) const;
    void getBordersSize(int& top, int& left, int& bottom, int& right) const;
    bool isHidden() const;
    bool isBorderless() const;
    std::uint32_t getFlags() const;
    void setTitle(const std::string& title);
    void setPosition(int x, int y);
    void setSize(int w, int h);
    void setHidden(bool hidden);
    void setBorderless(bool borderless);
    void setResizable(bool resizable);
    /// Restores, then maximizes and/or minimizes.
    void setWindowState(bool minimized, bool maximized);
    void raise(bool withKeyboard);
    void destroy();
    /// The drawable size in pixels of the primary window (OpenGL query).
    void getDrawableSize(int& w, int& h) const;

private:
    SDL_Window* mPrimary = nullptr;
    SDL_Window* mWindow = nullptr;
    std::uint32_t mWindowId = 0;
    Window* mOwner = nullptr;
    bool mCreated = false;
};

} // namespace Tarn
