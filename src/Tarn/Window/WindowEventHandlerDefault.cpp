/*
 * Translates the SDL events collected for a window into pushes on its input queue. handle() takes
 * the whole batch, pushes the current pointer position first, then sends each event to the push
 * method for its kind. Positions pass through one DrawableConverter built at the start, so the
 * batch shares one scale. Each taken event is released exactly once, even when a quit request cuts
 * the batch short.
 */
#include "Tarn/Window/WindowEventHandlerDefault.h"

#include "Tarn/Core/InputManager.h"
#include "Tarn/Window/ScancodeToKey.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <vector>

namespace Tarn {

namespace {

// The mask keeps the left, right and middle button bits and drops the others.
std::uint16_t heldButtons(const InputManager& queue) { return queue.getSnapshot().buttons & 0x7; }

} // namespace

void WindowEventHandlerDefault::pushPointerPosition(const Window& window, InputManager& queue,
                                                    const DrawableConverter& convert) {
    int x = 0;
    int y = 0;
    window.getMousePosition(x, y);
    convert(x, y);
    queue.pushPointerPosition(float(x), float(y));
}

// Modifiers come from SDL's current keyboard state, not from the event. With only shift held, alt,
// control and system are pushed as released and shift as pressed.
void WindowEventHandlerDefault::pushKey(InputManager& queue, std::uint8_t key, bool down) {
    // The modifiers held with the key first, then the key.
    const std::uint16_t modifiers = ModifierMask();
    queue.pushReleased(std::uint16_t(InputSnapshot::MOD_ALL & ~modifiers));
    queue.pushPressed(modifiers);
    queue.pushKey(key, down ? InputManager::KEY_ACTION_DOWN : InputManager::KEY_ACTION_UP);
}

void WindowEventHandlerDefault::pushMotion(InputManager& queue, int x, int y,
                                           const DrawableConverter& convert) {
    // Motion counts as a pointer move only during a press; handle() reports the plain position
    // separately.
    if (heldButtons(queue) == 0) return;
    convert(x, y);
    queue.pushPointer(0, float(x), float(y), InputManager::PHASE_MOVED);
}

void WindowEventHandlerDefault::pushButton(InputManager& queue, std::uint8_t button, int x, int y,
                                           bool down, const DrawableConverter& convert) {
    // Read before this button is pushed, so it describes the state before the event. Several
    // buttons make one press: with left (0x1) held, pressing right sends no PHASE_DOWN, and with
    // both (0x3) held, releasing left leaves 0x2 and sends no PHASE_UP.
    const std::uint16_t held = heldButtons(queue);
    const std::uint16_t bit = ButtonBit(button);
    convert(x, y);
    if (down) {
        queue.pushPressed(bit);
        if (held == 0 && bit != 0)
            queue.pushPointer(0, float(x), float(y), InputManager::PHASE_DOWN);
    } else {
        queue.pushReleased(bit);
        if ((held & ~bit) == 0) queue.pushPointer(0, float(x), float(y), InputManager::PHASE_UP);
    }
}

void WindowEventHandlerDefault::closeWindow(Window& window) {
    window.requestClose(true);
    // Works on a copy, since a node may leave the window while it is being told.
    const std::vector<WindowNode*> nodes = window.getNodes();
    for (WindowNode* node : nodes) node->notifyClose();
}

void WindowEventHandlerDefault::handle(Window& window) {
    std::vector<SDL_Event> events = window.takeEvents();
    InputManager& queue = *window.getInputQueue();
    const DrawableConverter convert = DrawableConverter::of(window);
    pushPointerPosition(window, queue, convert);

    // The index outlives the loop so that the release loop below can go on from where a quit
    // stopped it.
    std::size_t i = 0;
    for (; i < events.size(); ++i) {
        SDL_Event& event = events[i];
        if (event.type == SDL_QUIT) {
            window.requestClose(true);
            // Leaves before the release call, so the quit event and those after it are released by
            // the last loop. Unlike a window close, the nodes are not notified.
            break;
        }
        switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeWindow(window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            pushKey(queue, ScancodeToKey(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTEDITING: std::puts("SDL_TEXTEDITING"); break;
        case SDL_TEXTINPUT: std::puts("SDL_TEXTINPUT"); break;
        case SDL_MOUSEMOTION: pushMotion(queue, event.motion.x, event.motion.y, convert); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            pushButton(queue, event.button.button, event.button.x, event.button.y,
                       event.type == SDL_MOUSEBUTTONDOWN, convert);
            break;
        case SDL_MOUSEWHEEL: queue.pushWheel(float(event.wheel.x), float(event.wheel.y)); break;
        default: break;
        }
        ReleaseEventData(event);
    }
    // Dropped events still give back what SDL handed over with them.
    for (; i < events.size(); ++i) ReleaseEventData(events[i]);
}

} // namespace Tarn
