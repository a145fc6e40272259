#pragma once

#include <cstdint>

namespace Tarn {

class Pickable;
struct PickResult;

/**
 * What a hit test is asked with: the pointer event's pick result (its ray) and the kind of
 * event. Picking fills it for each candidate node.
 */
struct PickContext {
    Pickable* delegate = nullptr;     // a further object a hit test may hand the pick to
    const PickResult* result = nullptr; // the event's rays; not owned
    std::uint32_t eventCode = 0;      // one bit of the pick event kinds
    std::uint8_t exclusive = 0;       // set by a hit test to end the collection after its hit
};

} // namespace Tarn
