/*
 * Carries SDL events that one frame left unconsumed into the next: take puts the backlog ahead of
 * new events, and keep stores the unconsumed tail again.
 */
#include "Tarn/Studio/Window/WindowEventCarry.h"

#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowEventHandler.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace Tarn::Studio {

WindowEventCarry::WindowEventCarry() = default;

WindowEventCarry::~WindowEventCarry() {
    for (SDL_Event& event : mEvents) ReleaseEventData(event);
}

std::vector<SDL_Event> WindowEventCarry::take(Tarn::Window& window) {
    std::vector<SDL_Event> events = std::move(mEvents);
    mEvents.clear();
    std::vector<SDL_Event> fresh = window.takeEvents();
    events.insert(events.end(), fresh.begin(), fresh.end());
    return events;
}

void WindowEventCarry::keep(std::vector<SDL_Event>& events, std::size_t consumed,
                            std::uint16_t held) {
    consumed = std::min(consumed, events.size());
    mEvents.assign(events.begin() + std::ptrdiff_t(consumed), events.end());
    // With five events and consumed 3, the last two now wait here and the first three stay for the
    // caller to release, so no event is released twice.
    events.resize(consumed);
    heldButtons = held;
    // While events wait, a button release may be among them, so SDL's live state can be ahead of
    // held.
    if (!mEvents.empty()) return;
    // Every event is taken: a release that never reached this window (the pointer was caught
    // elsewhere) must not keep a button held.
    const std::uint32_t sdl = SDL_GetMouseState(nullptr, nullptr);
    std::uint16_t now = 0;
    for (std::uint8_t button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT}) {
        if (sdl & SDL_BUTTON(button)) now |= ButtonBit(button);
    }
    // Only clears bits: a press whose event has not arrived must not count as held yet.
    heldButtons &= now;
}

} // namespace Tarn::Studio
