/*
 * Turns a frame phase into its printable name, using the enum value as the table index.
 */
#include "Tarn/Window/FramePhase.h"

namespace Tarn {

const char* FramePhaseName(FramePhase phase) noexcept {
    static const char* const names[] = {
            "NONE",     "BEGIN",       "PRE_INPUT", "PRE_LAYOUT",  "WAIT_CHECK", "LAYOUT",
            "RESOURCE", "SCENE_GRAPH", "INPUT",     "TWEEN",       "EVENT",      "POST_INPUT",
            "PREPARE",  "PRE_RENDER",  "RENDER",    "POST_RENDER", "END",
    };
    const auto index = static_cast<std::uint8_t>(phase);
    // The table must keep the enum's order: END is 16, the last of 17 entries, so 17 gives null.
    return index < sizeof(names) / sizeof(names[0]) ? names[index] : nullptr;
}

} // namespace Tarn
