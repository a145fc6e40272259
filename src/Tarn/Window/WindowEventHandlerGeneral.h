#pragma once

#include "Tarn/Window/WindowEventHandler.h"

#include <cstdint>

namespace Tarn {

class InputManager;

/**
 * A window event handler with one overridable hook per kind of SDL event and a mask that
 * enables each hook (all enabled at construction). The default hooks do what
 * WindowEventHandlerDefault does; onQuit asks for the close and goes on with the next event.
 * A hook may set mStop to drop the rest of the frame's events.
 *
 * Mouse positions reach the hooks in SDL's window coordinates; mConvert turns them into
 * drawable pixels. The text of drop-file and drop-text events is valid during the hook only:
 * the handler frees it afterwards, whether or not a hook ran.
 */
class WindowEventHandlerGeneral : public WindowEventHandler {
public:
    static constexpr std::uint32_t HOOK_MOUSE_WHEEL = 0x1;
    static constexpr std::uint32_t HOOK_MOUSE_BUTTON_UP = 0x2;
    static constexpr std::uint32_t HOOK_MOUSE_BUTTON_DOWN = 0x4;
    static constexpr std::uint32_t HOOK_MOUSE_MOTION = 0x8;
    static constexpr std::uint32_t HOOK_KEY_UP = 0x10;
    static constexpr std::uint32_t HOOK_KEY_DOWN = 0x20;
    static constexpr std::uint32_t HOOK_TEXT_EDITING = 0x40;
    static constexpr std::uint32_t HOOK_TEXT_INPUT = 0x80;
    static constexpr std::uint32_t HOOK_DROP_FILE = 0x100;
    static constexpr std::uint32_t HOOK_DROP_TEXT = 0x200;
    static constexpr std::uint32_t HOOK_DROP_BEGIN = 0x400;
    static constexpr std::uint32_t HOOK_DROP_COMPLETE = 0x800;
    /// Window events: HOOK_WINDOW_FIRST << (SDL window event id - 1), ids 1 to 16.
    static constexpr std::uint32_t HOOK_WINDOW_FIRST = 0x1000;
    static constexpr std::uint32_t HOOK_WINDOW_CLOSE = 0x2000000;
    static constexpr std::uint32_t HOOK_QUIT = 0x80000000;

    void handle(Window& window) override;

    void enableHooks(std::uint32_t bits) noexcept { mHookMask |= bits; }
    void disableHooks(std::uint32_t bits) noexcept { mHookMask &= ~bits; }
    std::uint32_t getHookMask() const noexcept { return mHookMask; }

    virtual void onFrameBegin() {}
    virtual void onEvent(const SDL_Event&) {}
    virtual void onFrameEnd() {}
    virtual void onPointerPosition();
    virtual void onMouseWheel(float x, float y);
    virtual void onMouseButtonUp(std::uint8_t button, int x, int y);
    virtual void onMouseButtonDown(std::uint8_t button, int x, int y);
    virtual void onMouseMotion(int x, int y);
    virtual void onKeyUp(std::uint8_t key);
    virtual void onKeyDown(std::uint8_t key);
    virtual void onTextEditing(const char*) {}
    virtual void onTextInput(const char*) {}
    virtual void onDropFile(const char*) {}
    virtual void onDropText(const char*) {}
    virtual void onDropBegin(const SDL_Event&) {}
    virtual void onDropComplete(const SDL_Event&) {}
    virtual void onWindowShown(const SDL_Event&) {}
    virtual void onWindowHidden(const SDL_Event&) {}
    virtual void onWindowExposed(const SDL_Event&) {}
    virtual void onWindowMoved(int, int) {}
    virtual void onWindowResized(int, int) {}
    virtual void onWindowSizeChanged(const SDL_Event&) {}
    virtual void onWindowMinimized(const SDL_Event&) {}
    virtual void onWindowMaximized(const SDL_Event&) {}
    virtual void onWindowRestored(const SDL_Event&) {}
    virtual void onWindowEnter(const SDL_Event&) {}
    virtual void onWindowLeave(const SDL_Event&) {}
    virtual void onWindowFocusGained(const SDL_Event&) {}
    virtual void onWindowFocusLost(const SDL_Event&) {}
    virtual void onWindowClose(const SDL_Event&);
    virtual void onWindowTakeFocus(const SDL_Event&) {}
    virtual void onWindowHitTest(const SDL_Event&) {}
    virtual void onQuit(const SDL_Event&);

protected:
    Window* mWindow = nullptr;
    InputManager* mQueue = nullptr;
    DrawableConverter mConvert;
    bool mStop = false;
    std::uint32_t mHookMask = 0xFFFFFFFFu;

private:
    void dispatch(SDL_Event& event);
    void dispatchWindowEvent(const SDL_Event& event);
};

} // namespace Tarn
