/*
 * Switches an atomic flag when the rule for a gesture's type allows it. onGesture reports the
 * change through its result and leaves the gesture's consumed byte alone.
 */
#include "Tarn/Input/GestureLock.h"

#include "Tarn/Input/Gesture.h"

namespace Tarn {

std::size_t GestureLock::TypeHash::operator()(std::uint16_t type) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t byte : {std::uint8_t(type & 0xFF), std::uint8_t(type >> 8)}) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return std::size_t(hash);
}

std::uint8_t GestureLock::getRule(std::uint16_t type) const {
    const auto it = mRules.find(type);
    return it == mRules.end() ? 0 : it->second;
}

bool GestureLock::onGesture(InputHandler&, GestureHandler&, Gesture& gesture) {
    const std::uint8_t rule = getRule(gesture.type);
    // The current state picks the one bit to test, so a type with both bits flips the lock once
    // per gesture.
    if (mLocked.load()) {
        if (rule & RULE_UNLOCK) {
            mLocked.exchange(false);
            return true;
        }
    } else if (rule & RULE_LOCK) {
        mLocked.exchange(true);
        return true;
    }
    return false;
}

} // namespace Tarn
