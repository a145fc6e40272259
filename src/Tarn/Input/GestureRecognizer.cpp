/*
 * Supplies what gesture recognizers share: the idle state, the focus test and the searches through
 * a snapshot's pointer entries. The feed here neither publishes nor claims.
 */
#include "Tarn/Input/GestureRecognizer.h"

#include "Tarn/Core/InputHandler.h"

#include <cstring>

namespace Tarn {

bool GestureRecognizer::feed(InputHandler&, const InputSnapshot&, const InputSnapshot&, float) {
    return false;
}

void GestureRecognizer::reset() {
    mRecord = Gesture();
    mTimer = 0.0f;
    mFlags = 0;
    std::memset(mTracked, 0, sizeof(mTracked));
}

const InputSnapshot::Pointer* GestureRecognizer::findStartingPointer(const InputSnapshot& s) {
    const InputSnapshot::Pointer* best = nullptr;
    for (const auto& p : s.pointers) {
        if (phaseOf(p) != InputSnapshot::POINTER_DOWN) continue;
        // Ids compare as signed bytes: 0xFF counts as -1 and wins over 0. On equal ids the earlier
        // entry stays.
        if (!best || std::int8_t(p.id) < std::int8_t(best->id)) best = &p;
    }
    return best;
}

const InputSnapshot::Pointer* GestureRecognizer::findGesturePointer(const InputSnapshot& s,
                                                                    std::uint8_t id) {
    for (const auto& p : s.pointers) {
        // Phase 0 marks an unused entry, whose id must not count as a match.
        if (p.id == id && phaseOf(p) != 0) return &p;
    }
    return nullptr;
}

bool GestureRecognizer::isFocused(const InputHandler& handler) {
    return (handler.getInputFlags() & InputHandler::INPUT_FOCUSED) != 0;
}

} // namespace Tarn
