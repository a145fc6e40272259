/*
 * Turns one frame of a window's SDL events into calls on overridable hooks. handle() first stores
 * the window, its input queue and its pixel converter in members, and the default hooks read
 * these, so they need a handle() call around them. Every event handled goes to onEvent whatever
 * the mask holds; dispatch then tests one bit of mHookMask before the hook for that kind runs, and
 * window events pass through a second switch of their own. The default hooks hand over to the
 * static helpers of WindowEventHandlerDefault or act on the queue or window directly.
 */
#include "Tarn/Window/WindowEventHandlerGeneral.h"

#include "Tarn/Core/InputManager.h"
#include "Tarn/Window/ScancodeToKey.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowEventHandlerDefault.h"

#include <SDL2/SDL.h>

#include <vector>

namespace Tarn {

void WindowEventHandlerGeneral::handle(Window& window) {
    mWindow = &window;
    mQueue = window.getInputQueue();
    // mStop is looked at only after an event has been dispatched. Set in onFrameBegin, it still
    // lets the first event through; set in onEvent, it still lets that same event reach its own
    // hook.
    mStop = false;
    mConvert = DrawableConverter::of(window);
    onFrameBegin();
    onPointerPosition();

    std::vector<SDL_Event> events = window.takeEvents();
    std::size_t i = 0;
    while (i < events.size()) {
        SDL_Event& event = events[i++];
        onEvent(event);
        dispatch(event);
        // Freed only after both hooks, which may read the event's text. The index has already
        // moved on, so after a stop the loop below starts at the first event not yet freed:
        // stopping at index 1 of 4 leaves 2 and 3 to it, and nothing is freed twice.
        ReleaseEventData(event);
        if (mStop) break;
    }
    for (; i < events.size(); ++i) ReleaseEventData(events[i]);
    onFrameEnd();
}

void WindowEventHandlerGeneral::dispatch(SDL_Event& event) {
    const auto enabled = [this](std::uint32_t bit) { return (mHookMask & bit) != 0; };
    switch (event.type) {
    case SDL_QUIT:
        if (enabled(HOOK_QUIT)) onQuit(event);
        break;
    case SDL_WINDOWEVENT: dispatchWindowEvent(event); break;
    case SDL_KEYDOWN:
        if (enabled(HOOK_KEY_DOWN)) onKeyDown(ScancodeToKey(event.key.keysym.scancode));
        break;
    case SDL_KEYUP:
        if (enabled(HOOK_KEY_UP)) onKeyUp(ScancodeToKey(event.key.keysym.scancode));
        break;
    case SDL_TEXTEDITING:
        if (enabled(HOOK_TEXT_EDITING)) onTextEditing(event.edit.text);
        break;
    case SDL_TEXTINPUT:
        if (enabled(HOOK_TEXT_INPUT)) onTextInput(event.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (enabled(HOOK_MOUSE_MOTION)) onMouseMotion(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (enabled(HOOK_MOUSE_BUTTON_UP)) {
            onMouseButtonUp(event.button.button, event.button.x, event.button.y);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (enabled(HOOK_MOUSE_BUTTON_DOWN)) {
            onMouseButtonDown(event.button.button, event.button.x, event.button.y);
        }
        break;
    case SDL_MOUSEWHEEL:
        if (enabled(HOOK_MOUSE_WHEEL)) onMouseWheel(float(event.wheel.x), float(event.wheel.y));
        break;
    case SDL_DROPFILE:
        if (enabled(HOOK_DROP_FILE)) onDropFile(event.drop.file);
        break;
    case SDL_DROPTEXT:
        // SDL keeps dropped text in the same field as a dropped file's path.
        if (enabled(HOOK_DROP_TEXT)) onDropText(event.drop.file);
        break;
    case SDL_DROPBEGIN:
        if (enabled(HOOK_DROP_BEGIN)) onDropBegin(event);
        break;
    case SDL_DROPCOMPLETE:
        if (enabled(HOOK_DROP_COMPLETE)) onDropComplete(event);
        break;
    default: break;
    }
}

void WindowEventHandlerGeneral::dispatchWindowEvent(const SDL_Event& event) {
    const int id = event.window.event;
    // Must come before the shift: id 0 would shift by -1, and ids above 16 would run past the
    // window bits, id 20 landing on HOOK_QUIT. Within the range, a close (id 14) gives 0x1000 <<
    // 13 = 0x2000000, which is HOOK_WINDOW_CLOSE.
    if (id < 1 || id > 16) return;
    if (!(mHookMask & (HOOK_WINDOW_FIRST << (id - 1)))) return;
    switch (id) {
    case SDL_WINDOWEVENT_SHOWN: onWindowShown(event); break;
    case SDL_WINDOWEVENT_HIDDEN: onWindowHidden(event); break;
    case SDL_WINDOWEVENT_EXPOSED: onWindowExposed(event); break;
    case SDL_WINDOWEVENT_MOVED: onWindowMoved(event.window.data1, event.window.data2); break;
    case SDL_WINDOWEVENT_RESIZED: onWindowResized(event.window.data1, event.window.data2); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: onWindowSizeChanged(event); break;
    case SDL_WINDOWEVENT_MINIMIZED: onWindowMinimized(event); break;
    case SDL_WINDOWEVENT_MAXIMIZED: onWindowMaximized(event); break;
    case SDL_WINDOWEVENT_RESTORED: onWindowRestored(event); break;
    case SDL_WINDOWEVENT_ENTER: onWindowEnter(event); break;
    case SDL_WINDOWEVENT_LEAVE: onWindowLeave(event); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: onWindowFocusGained(event); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: onWindowFocusLost(event); break;
    case SDL_WINDOWEVENT_CLOSE: onWindowClose(event); break;
    case SDL_WINDOWEVENT_TAKE_FOCUS: onWindowTakeFocus(event); break;
    case SDL_WINDOWEVENT_HIT_TEST: onWindowHitTest(event); break;
    default: break;
    }
}

// --- default hooks ---------------------------------------------------------------------------

void WindowEventHandlerGeneral::onPointerPosition() {
    // Runs each frame, even without events, and has no mask bit: only an override can silence it.
    WindowEventHandlerDefault::pushPointerPosition(*mWindow, *mQueue, mConvert);
}

void WindowEventHandlerGeneral::onMouseWheel(float x, float y) { mQueue->pushWheel(x, y); }

void WindowEventHandlerGeneral::onMouseButtonUp(std::uint8_t button, int x, int y) {
    WindowEventHandlerDefault::pushButton(*mQueue, button, x, y, false, mConvert);
}

void WindowEventHandlerGeneral::onMouseButtonDown(std::uint8_t button, int x, int y) {
    WindowEventHandlerDefault::pushButton(*mQueue, button, x, y, true, mConvert);
}

void WindowEventHandlerGeneral::onMouseMotion(int x, int y) {
    WindowEventHandlerDefault::pushMotion(*mQueue, x, y, mConvert);
}

void WindowEventHandlerGeneral::onKeyUp(std::uint8_t key) {
    WindowEventHandlerDefault::pushKey(*mQueue, key, false);
}

void WindowEventHandlerGeneral::onKeyDown(std::uint8_t key) {
    WindowEventHandlerDefault::pushKey(*mQueue, key, true);
}

void WindowEventHandlerGeneral::onWindowClose(const SDL_Event&) {
    WindowEventHandlerDefault::closeWindow(*mWindow);
}

// Only asks for the close; the notification of the nodes belongs to closeWindow and does not
// happen here.
void WindowEventHandlerGeneral::onQuit(const SDL_Event&) { mWindow->requestClose(true); }

} // namespace Tarn
