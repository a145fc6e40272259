#pragma once

namespace Tarn {

/// Writes the value where it differs from the target's; whether it did. A NaN equals nothing, so
/// it is always written.
template <class T> bool AssignChanged(T& target, const T& value) {
    if (target == value) {
        return false;
    }
    target = value;
    return true;
}

} // namespace Tarn
