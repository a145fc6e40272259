#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

#include "Tarn/Pick/PickResult.h"

namespace Tarn {

/**
 * The pick result that every pointer event carries: the screen's camera state in single and
 * double precision (each with its origin shift and world-to-screen matrix), the cursor in window
 * pixels, the screen scale and the pick ray. Plan picking reads the cursor and screen scale of
 * the float part and projects with the double part.
 */
struct ScreenProjectionState : PickResult {
    ScreenProjectionState() = default;
    explicit ScreenProjectionState(const PickResult& pick) : PickResult(pick) {}

    /// A world point in window pixels (x, y) with its depth (z, growing away from the camera:
    /// window z runs from 1 at the near plane to -1 at the far one, so its negation), through
    /// the origin-shifted double matrix and a homogeneous divide.
    filament::math::double3 project(const filament::math::double3& world) const {
        const auto& state = doubleRay.viewState;
        const filament::math::double4 q =
                state.shiftedWorldToScreen * filament::math::double4(world - state.origin, 1.0);
        return filament::math::double3(q.x / q.w, q.y / q.w, -q.z / q.w);
    }
    /// The same through the float matrices (single precision picking).
    filament::math::float3 projectF(const filament::math::double3& world) const {
        const auto& state = floatRay.viewState;
        const filament::math::float3 local(world - filament::math::double3(state.origin));
        const filament::math::float4 q =
                state.shiftedWorldToScreen * filament::math::float4(local, 1.0f);
        return filament::math::float3(q.x / q.w, q.y / q.w, -q.z / q.w);
    }
    /// A window point (x, y, depth as `project` gives it) back into the world.
    filament::math::double3 unproject(const filament::math::double3& screen) const {
        const auto& state = doubleRay.viewState;
        const filament::math::double4 q =
                state.shiftedScreenToWorld *
                filament::math::double4(screen.x, screen.y, -screen.z, 1.0);
        return q.xyz / q.w + state.origin;
    }
    /// The cursor: single precision as the pick tests compare it, and double.
    filament::math::float2 cursorF() const { return floatRay.point; }
    filament::math::double2 cursor() const { return doubleRay.point; }
    float screenScale() const { return floatRay.screenScale; }
};

} // namespace Tarn
