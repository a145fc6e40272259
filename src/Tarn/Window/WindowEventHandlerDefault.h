#pragma once

#include "Tarn/Window/WindowEventHandler.h"

namespace Tarn {

class InputManager;

/**
 * The handler every window gets: the mouse position every frame, pointer 0 from the left,
 * right and middle buttons, keys with their modifier masks and the wheel, in drawable pixels;
 * a quit or window-close event asks the window to close (the window manager destroys it at the
 * next BEGIN), a close also notifies every node of the window.
 *
 * The push helpers are shared with WindowEventHandlerGeneral's default hooks.
 */
class WindowEventHandlerDefault : public WindowEventHandler {
public:
    void handle(Window& window) override;

    /// The current mouse position of the window as a pointer-position event.
    static void pushPointerPosition(const Window& window, InputManager& queue,
                                    const DrawableConverter& convert);
    /// A key event, then released 0x1FF8 and pressed with the held modifiers.
    static void pushKey(InputManager& queue, std::uint8_t key, bool down);
    /// Pointer 0 moved, while a button is held.
    static void pushMotion(InputManager& queue, int x, int y, const DrawableConverter& convert);
    /// The button bit pressed or released, and pointer 0 down with the first button or up with
    /// the last one.
    static void pushButton(InputManager& queue, std::uint8_t button, int x, int y, bool down,
                           const DrawableConverter& convert);
    /// Requests the close and notifies every node of the window.
    static void closeWindow(Window& window);
};

} // namespace Tarn
