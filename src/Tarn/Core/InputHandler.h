#pragma once

#include <cstdint>

namespace Tarn {

struct InputSnapshot;

/**
 * What a window's input queue serves once per frame (screens, in the engine). The queue walks
 * its handlers from the last to the first; a handler that returns false from handleInput ends
 * the walk for this frame. The handlers are sorted by ascending order (InputManager::sort), so
 * higher orders are served first.
 */
class InputHandler {
public:
    static constexpr std::uint32_t INPUT_HOVERED = 0x2;
    static constexpr std::uint32_t INPUT_FOCUSED = 0x4; // captures the pointer until it is released
    static constexpr std::uint32_t INPUT_INSIDE = 0x400;

    virtual ~InputHandler() = default;

    /// True when the point (drawable pixels, origin bottom-left) lies on the handler.
    virtual bool containsPoint(float x, float y) = 0;
    /// One frame of input: incomingFlags is the OR of the input flags of the handlers served
    /// before this one. False ends the walk.
    virtual bool handleInput(const InputSnapshot& snapshot, float dt,
                             std::uint32_t incomingFlags) = 0;

    /// The flags the last handleInput computed.
    std::uint32_t getInputFlags() const noexcept { return mInputFlags; }
    std::uint32_t getOrder() const noexcept { return mOrder; }
    void setOrder(std::uint32_t order) noexcept { mOrder = order; }

protected:
    std::uint32_t mInputFlags = 0;
    std::uint32_t mOrder = 0;
};

} // namespace Tarn
