/*
 * Copies each pick result through the channel's events, so that the latest state can be compared
 * with the one before and with the gesture's start.
 */
#include "Tarn/Plan/PickChannel.h"

namespace Tarn::Plan {

void PickChannel::reset() {
    pick.clear();
    snapTarget.clear();
    current.reset();
    atBegin.reset();
    previous.reset();
    latest.reset();
    snapping.reset();
}

void PickChannel::begin(const PickResult& result) {
    // Only the PickResult part is replaced; whatever else current holds goes into the copies.
    static_cast<PickResult&>(current.pointer) = result;
    latest = current;
    previous = current;
    atBegin = current;
}

void PickChannel::shift(const PickResult& result) {
    static_cast<PickResult&>(current.pointer) = result;
    previous = latest;
    latest = current;
}

void PickChannel::tap(const PickResult& result) {
    static_cast<PickResult&>(current.pointer) = result;
    latest = current;
}

} // namespace Tarn::Plan
