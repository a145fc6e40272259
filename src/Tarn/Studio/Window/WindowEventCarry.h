#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

union SDL_Event;

namespace Tarn {
class Window;
}

namespace Tarn::Studio {

/**
 * What a window's event handler keeps from one batch of SDL events to the next: the events that
 * wait for a later frame, in order, and the mouse buttons held after the last event taken.
 */
class WindowEventCarry {
public:
    WindowEventCarry();
    ~WindowEventCarry();
    WindowEventCarry(const WindowEventCarry&) = delete;
    WindowEventCarry& operator=(const WindowEventCarry&) = delete;

    /// The waiting events, then the window's new ones.
    std::vector<SDL_Event> take(Tarn::Window& window);
    /// Keeps the events from `consumed` on for the next batch (they leave `events`) and the
    /// buttons held after the events taken.
    void keep(std::vector<SDL_Event>& events, std::size_t consumed, std::uint16_t held);
    /// Whether events wait for the next batch.
    bool waiting() const noexcept { return !mEvents.empty(); }

    std::uint16_t heldButtons = 0;
    /// Keys or clicks that later text must wait for may still be in the input queue.
    bool unseenPending = false;

private:
    std::vector<SDL_Event> mEvents;
};

} // namespace Tarn::Studio
