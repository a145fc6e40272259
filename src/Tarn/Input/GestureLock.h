#pragma once

#include "Tarn/Input/GestureReceiver.h"

#include <atomic>
#include <cstdint>

#include <tsl/robin_map.h>

namespace Tarn {

/**
 * Lets chosen gestures switch a screen into a state in which nothing else receives its input,
 * and other gestures switch it back. The rule table maps a gesture type to RULE_LOCK (the
 * gesture engages the lock) and RULE_UNLOCK (it releases it); with both the gesture toggles.
 */
class GestureLock : public GestureReceiver {
public:
    static constexpr std::uint8_t RULE_LOCK = 0x1;
    static constexpr std::uint8_t RULE_UNLOCK = 0x2;

    GestureLock() { mRules.max_load_factor(0.5f); }

    /// True exactly when the gesture changed the locked state.
    bool onGesture(InputHandler& handler, GestureHandler& gestures, Gesture& gesture) override;

    /// Adds rule bits for a gesture type.
    void addRule(std::uint16_t type, std::uint8_t bits) { mRules[type] |= bits; }
    std::uint8_t getRule(std::uint16_t type) const;
    bool isLocked() const noexcept { return mLocked.load(); }

private:
    // FNV-1a 64 over the type's two bytes, low byte first.
    struct TypeHash {
        std::size_t operator()(std::uint16_t type) const noexcept;
    };

    std::atomic<bool> mLocked{false};
    tsl::robin_map<std::uint16_t, std::uint8_t, TypeHash> mRules{16};
};

} // namespace Tarn
