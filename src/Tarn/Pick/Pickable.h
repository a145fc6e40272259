#pragma once

#include <cstdint>

#include <math/mathfwd.h>

namespace Tarn {

struct PickContext;

/**
 * The hit-test side of a scene node: picking asks it whether the pointer ray hits the node's
 * oriented volume and hands it the pointer events it takes.
 */
class Pickable {
public:
    /// Tests the pick ray of the context against the volume (the node's oriented volume);
    /// false when there is no volume. On a hit the distance along the ray is written.
    virtual bool hitTest(PickContext* context, const filament::math::mat4* volume, float* distance);
    /// Takes a pointer event (flags as picking sends them); the base takes none.
    virtual bool onPickEvent(std::uint32_t eventFlags, void* eventData);

protected:
    Pickable() = default;
    // Nodes are deleted through Base, never through this interface.
    ~Pickable() = default;
};

} // namespace Tarn
