#pragma once

namespace Tarn {

/**
 * The input queue of an engine window: SDL events turned into input events, folded into an
 * input snapshot once per frame and dispatched to the window's input handlers.
 *
 * The engine core only holds and deletes one (the context's own queue, made when no window
 * manager exists); the window code fills in the queue itself.
 */
class InputManager {
public:
    InputManager() = default;
    virtual ~InputManager() = default;

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;
};

} // namespace Tarn
