#pragma once

#include "Tarn/Input/Gesture.h"
#include "Tarn/Core/InputSnapshot.h"

#include <cstdint>

namespace Tarn {

class InputHandler;

/**
 * Turns the pointer entries of consecutive input snapshots into gestures. A screen's gesture
 * handler owns its recognizers and feeds them once per frame while the screen has focus; after
 * each feed it publishes the record when FLAG_PUBLISH is set and resets the recognizer when
 * FLAG_RESET is set. A feed that returns true claims the pointers: the handler then feeds this
 * recognizer alone until every pointer is up.
 */
class GestureRecognizer {
public:
    static constexpr std::uint8_t FLAG_WAITING = 0x1;      // a tap waits for a further tap
    static constexpr std::uint8_t FLAG_TRACKING_TWO = 0x2; // two fingers are tracked
    static constexpr std::uint8_t FLAG_TRACKING = 0x4;     // a press is tracked
    static constexpr std::uint8_t FLAG_PUBLISH = 0x8;      // publish the record this frame
    static constexpr std::uint8_t FLAG_RESET = 0x10;       // reset after this frame

    virtual ~GestureRecognizer() = default;

    /// The kind of gesture this recognizer publishes, as a `Gesture::Type` code: 0 for the base.
    virtual std::uint16_t getType() const { return Gesture::NONE; }
    /// One frame of input; the handler is the screen. The base does nothing.
    virtual bool feed(InputHandler& handler, const InputSnapshot& previous,
                      const InputSnapshot& current, float dt);
    /// Back to idle: clears the record, the timer, the flags and the tracked pointers.
    virtual void reset();

    const Gesture& getRecord() const noexcept { return mRecord; }
    std::uint8_t getFlags() const noexcept { return mFlags; }
    void clearFlags(std::uint8_t flags) noexcept { mFlags &= std::uint8_t(~flags); }

    /// Pointer phase of a snapshot entry (its low four bits).
    static std::uint8_t phaseOf(const InputSnapshot::Pointer& p) noexcept {
        return p.state & InputSnapshot::STATE_VALUE_MASK;
    }
    static bool isActive(const InputSnapshot::Pointer& p) noexcept {
        const std::uint8_t phase = phaseOf(p);
        return phase >= 1 && phase <= 3;
    }
    /// The entry that went down this frame with the smallest (signed) id, or null.
    static const InputSnapshot::Pointer* findStartingPointer(const InputSnapshot& snapshot);
    /// The first used entry with the given id, or null.
    static const InputSnapshot::Pointer* findGesturePointer(const InputSnapshot& snapshot,
                                                            std::uint8_t id);

protected:
    /// True when the screen has input focus (recognizers only work then).
    static bool isFocused(const InputHandler& handler);

    Gesture mRecord;
    float mTimer = 0.0f;
    std::uint8_t mFlags = 0;
    InputSnapshot::Pointer mTracked[InputSnapshot::kSlots] = {};
};

} // namespace Tarn
