#pragma once

#include "Tarn/Core/InputSnapshot.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Tarn {

class InputHandler;

/**
 * The input queue of an engine window. During PRE_INPUT the window's event handler pushes
 * input events; at INPUT the frame calls dispatch(), which folds the frame's events into the
 * snapshot and serves a copy of it to every handler, from the last added to the first.
 *
 * Events are double-buffered. Each key, pointer slot and mouse button may change once per frame
 * (a pointer may also move again): the event that would change one a second time waits for the
 * next frame together with every later event, so that order is kept and a key or button that goes
 * down and up within one frame is seen down in this frame and up in the next.
 *
 * Threads: pushes take no lock and belong to the thread that runs the frame; handlers may be
 * added and removed from any thread.
 */
class InputManager {
public:
    // Event kinds.
    static constexpr std::uint8_t EVENT_KEY = 1;
    static constexpr std::uint8_t EVENT_POINTER_POSITION = 2;
    static constexpr std::uint8_t EVENT_POINTER = 3;
    static constexpr std::uint8_t EVENT_WHEEL = 4;
    static constexpr std::uint8_t EVENT_TEXT = 5;
    static constexpr std::uint8_t EVENT_PRESSED = 6;
    static constexpr std::uint8_t EVENT_RELEASED = 7;

    // Key actions and pointer phases.
    static constexpr std::uint8_t KEY_ACTION_DOWN = 1;
    static constexpr std::uint8_t KEY_ACTION_UP = 3;
    static constexpr std::uint8_t PHASE_DOWN = 1;
    static constexpr std::uint8_t PHASE_MOVED = 3;
    static constexpr std::uint8_t PHASE_UP = 4;

    /// Option: the first pointer acts as the mouse (position and left button).
    static constexpr std::uint32_t OPTION_POINTER_AS_MOUSE = 0x1;

    /// One input event: a payload and its kind.
    struct Event {
        union {
            struct {
                std::uint8_t code;
                std::uint8_t action;
            } key;
            struct {
                float x;
                float y;
                std::uint8_t id;
                std::uint8_t phase;
            } pointer;
            struct {
                float x;
                float y;
            } position;
            char text[8];
            std::uint16_t mask;
        };
        std::uint8_t kind;
        /// When the event happened (milliseconds of the event source's clock; 0 unknown): kept
        /// for mouse-button presses.
        std::uint32_t time;
    };

    InputManager() = default;
    virtual ~InputManager() = default;

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    void pushKey(std::uint8_t code, std::uint8_t action);
    void pushPointerPosition(float x, float y);
    void pushPointer(std::uint8_t id, float x, float y, std::uint8_t phase);
    void pushWheel(float x, float y);
    /// UTF-8 text; at most 7 bytes are kept.
    void pushText(const char* text);
    /// Buttons or modifiers went down; `time` (milliseconds, 0 unknown) is kept as the press time
    /// of the mouse buttons among them.
    void pushPressed(std::uint16_t mask, std::uint32_t time = 0);
    void pushReleased(std::uint16_t mask);

    /// Appends a handler (not owned).
    void addHandler(InputHandler* handler);
    /// Removes the first occurrence of the handler.
    void removeHandler(InputHandler* handler);
    /// Sorts the handlers by ascending order; the dispatch copy follows at the next change or
    /// at the next dispatch that finds one pending.
    void sort();
    /// A copy of the handler list.
    std::vector<InputHandler*> getHandlers() const;

    /// Folds the pending events into the snapshot and returns it.
    const InputSnapshot& update();
    /// update(), then serves the snapshot to the handlers from the last to the first.
    void dispatch(float dt);
    /// Drops every pending event and resets the snapshot and the captured handler.
    void reset();
    /// Whether events wait for the next update (pushed since the last one, or carried over).
    bool hasPending();
    /// Whether the last update applied a key, pointer, button, wheel or text event (more than a
    /// pointer position).
    bool inputArrived() const noexcept { return mInputArrived; }

    const InputSnapshot& getSnapshot() const noexcept { return mSnapshot; }
    /// The handler that last reported INPUT_FOCUSED, until the last pointer goes up.
    InputHandler* getCapturedHandler() const noexcept { return mCaptured; }
    std::uint32_t getOptions() const noexcept { return mOptions; }
    void setOptions(std::uint32_t options) noexcept { mOptions = options; }

private:
    void push(const Event& event) { mBuffers[mWriteIndex].push_back(event); }
    /// Applies one event; false when it must wait for the next frame.
    bool apply(const Event& event);

    std::mutex mEventLock;
    std::deque<Event> mBuffers[2];
    std::uint64_t mWriteIndex = 0;
    mutable std::mutex mHandlerLock;
    std::vector<InputHandler*> mHandlers;
    std::vector<InputHandler*> mDispatchCopy;
    std::vector<InputHandler*> mWalk; // reused by dispatch
    std::vector<Event> mRead;         // reused by update
    bool mHandlersChanged = false;
    std::uint16_t mChangedButtons = 0; // mouse buttons changed in the update under way
    bool mKeyWentDown = false;         // a key other than a modifier went down in it
    bool mHeldPointerMoved = false;    // a pointer that is down moved in it
    bool mInputArrived = false;
    InputSnapshot mSnapshot;
    InputHandler* mCaptured = nullptr;
    std::uint32_t mOptions = 0;
};

} // namespace Tarn
