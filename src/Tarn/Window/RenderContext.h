#pragma once

#include "Tarn/Window/FramePhase.h"

#include <cstdint>
#include <iosfwd>

namespace Tarn {

class Window;
class WindowNode;

/**
 * Where the frame is: the phase in progress and, inside per-window steps, the window and the
 * window node being processed. Code called from a phase reads it through the window manager.
 */
class RenderContext {
public:
    static constexpr std::uint16_t FLAG_CLOSING = 0x1;  // no window can be created
    static constexpr std::uint16_t FLAG_IN_FRAME = 0x2; // window destruction is deferred

    FramePhase getPhase() const noexcept { return mPhase; }
    void setPhase(FramePhase phase) noexcept { mPhase = phase; }
    Window* getWindow() const noexcept { return mWindow; }
    WindowNode* getWindowNode() const noexcept { return mNode; }
    bool hasWindow() const noexcept { return mWindow != nullptr; }
    bool hasWindowNode() const noexcept { return mNode != nullptr; }
    void setWindow(Window* window) noexcept { mWindow = window; }
    void setWindowNode(WindowNode* node) noexcept { mNode = node; }
    void setClosing(bool on) noexcept { setFlag(FLAG_CLOSING, on); }
    bool isClosing() const noexcept { return (mFlags & FLAG_CLOSING) != 0; }
    void setInFrame(bool on) noexcept { setFlag(FLAG_IN_FRAME, on); }
    bool isInFrame() const noexcept { return (mFlags & FLAG_IN_FRAME) != 0; }

    /// Writes the phase, window and node (meant for use inside per-window steps).
    void dump(std::ostream& out) const;

private:
    void setFlag(std::uint16_t bit, bool on) noexcept {
        mFlags = on ? std::uint16_t(mFlags | bit) : std::uint16_t(mFlags & ~bit);
    }

    FramePhase mPhase = FramePhase::NONE;
    std::uint16_t mFlags = 0;
    Window* mWindow = nullptr;
    WindowNode* mNode = nullptr;
};

} // namespace Tarn
