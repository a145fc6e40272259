#pragma once

#include <cstdint>

#include "Tarn/Plan/ChannelEvent.h"
#include "Tarn/Plan/GuideSet.h"
#include "Tarn/Plan/PickRecord.h"

namespace Tarn::Plan {

/**
 * One channel of what the pointer did: the object it holds (marked with the channel's bit), the
 * last pointer events, the snapping guides and the object the channel's point was snapped to.
 */
struct PickChannel {
    PickRecord pick;
    ChannelEvent current;  ///< the latest pick result written by the plan node
    ChannelEvent atBegin;  ///< the event at the start of the gesture
    ChannelEvent previous; ///< the latest event before the last one
    ChannelEvent latest;   ///< the last event, complete with its points
    GuideSet snapping;
    PickRecord snapTarget; ///< its bit is 0: it never marks objects
    double pickRadius = 8.0;

    explicit PickChannel(uint32_t bit = 0) { pick.bit = bit; }

    /// Unmarks and forgets the pick and the snap target, resets the four events and the guides.
    void reset();
    /// Applies the pick and the snap target again (their bits stay set, downcasts current).
    void reapply() {
        pick.apply();
        snapTarget.apply();
    }

    /// The event copies of the plan node: `begin` writes the pick result into every event,
    /// `shift` makes room for it (latest to previous, current to latest), `tap` updates only the
    /// current and latest events.
    void begin(const PickResult& result);
    void shift(const PickResult& result);
    void tap(const PickResult& result);
};

} // namespace Tarn::Plan
