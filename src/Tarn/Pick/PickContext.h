#pragma once

#include <cstdint>
#include <vector>

namespace Tarn {

class Base;
class Pickable;
struct PickResult;

/// One object a pick hit, with the distance its hit test wrote.
struct PickHit {
    Pickable* object = nullptr;
    float distance = 0.0f;
    Base* base = nullptr; // the object as an engine object (null for others): flags, liveness
};

/**
 * What a hit test is asked with: the pointer event's pick result (its ray) and the kind of
 * event. The pick handler fills it for each candidate node and collects the hits.
 */
struct PickContext {
    Pickable* delegate = nullptr;         // a further object a hit test asks to be tested next
    const PickResult* result = nullptr;   // the event's rays; not owned
    std::vector<PickHit>* hits = nullptr; // the hits collected so far; not owned
    std::uint32_t eventCode = 0;          // the pick event code the pick is for (31 for hover)
    bool stop = false; // set by a hit test to make its object the last one considered
};

} // namespace Tarn
