#pragma once

#include "Tarn/Input/CameraManipulator.h"

#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace Tarn {

class Context;

/// The tag of an orbit manipulator's up axis: 0 Y up, 1 Z up, 2 X up.
template <int Index, typename Vector = filament::math::double3> struct axis {
    static constexpr int index = Index;
    using vector = Vector;
};

/**
 * A camera orbiting a center point on a ground plane. Its pose is given by pitch (0 looks
 * straight down, pi/2 horizontally), yaw about the up axis u, distance from the orbit point,
 * elevation of the orbit point above the center and the center itself, each kept in a range;
 * the model matrix is rebuilt lazily whenever one changed, and a matrix given from outside is
 * turned back into parameters. Drags rotate (middle button or control) or pan (left button),
 * two-finger gestures pinch, twist and tilt, the wheel zooms (shift: ten times faster), and taps
 * on the ground plane are posted as engine events 21001 (tap), 21002 (multiple tap) and 21003
 * (long press) carrying the world point as a double3 parcel.
 *
 * Parameters: bool "useDoubleTapToCenter"; double "pitch", "yaw" (radians, or with the ending
 * "InDegrees"), "distance", "elevation", "leadingSpace" and the deltas "deltaPitch",
 * "deltaYaw" (also "InDegrees"), "deltaDistance", "deltaElevation"; double2 "pitchRange",
 * "yawRange" (also "InDegrees"), "distanceRange"; double3 "center", "deltaCenter",
 * "deltaCenterRangeMin", "deltaCenterRangeMax". Readable: "pitch", "yaw", "distance",
 * "elevation" and "center".
 */
template <typename Axis> class OrbitManipulator : public CameraManipulator {
public:
    using double2 = filament::math::double2;
    using double3 = filament::math::double3;
    using mat4 = filament::math::mat4;
    /// Which button and modifier mask turns a gesture into which action.
    using Predicate = std::function<bool(const OrbitManipulator&, std::uint16_t mask)>;

    /// The up axis u, the right reference r (right axis at yaw 0) and the ground reference f.
    static const double3& up();
    static const double3& right();
    static const double3& ground();

    explicit OrbitManipulator(filament::Camera* camera);
    /// Over a screen's camera component, with poses following the context's world origin.
    OrbitManipulator(Context& context, filament::Camera* camera);

    /// Installs the default predicates.
    void initialize();

    void setModelMatrix(const mat4& model) override;
    mat4 getModelMatrix() const override;
    void setCustomProjection(const mat4& projection, double near, double far) override;
    void frame(const double3& center, const double3& halfExtents,
               const filament::math::float3* direction, float factor) override;

    std::uint32_t getContentHash(std::uint32_t seed) const override;
    bool isDirty() const override;
    void requestUpdate() override { mFlags |= UPDATE_REQUESTED; }
    void update() override;

    using CameraManipulator::getParameter;
    bool setParameter(const std::string& name, bool value) override;
    bool setParameter(const std::string& name, double value) override;
    bool setParameter(const std::string& name, double2 value) override;
    bool setParameter(const std::string& name, double3 value) override;
    bool getParameter(const std::string& name, double& out) const override;
    bool getParameter(const std::string& name, double3& out) const override;

    /// A drag until it ends, when it rotates or pans; a two-finger gesture.
    bool movesCamera(const Gesture& gesture) const override;
    bool onInput(InputHandler& handler, const InputSnapshot& snapshot, float dt) override;
    bool onGesture(InputHandler& handler, GestureHandler& gestures, Gesture& gesture) override;

    void setPitch(double value);
    void setYaw(double value);
    void setDistance(double value);
    void setElevation(double value);
    void setCenter(const double3& center);
    void moveCenter(const double3& delta);
    void setPitchRange(double min, double max);
    void setYawRange(double min, double max);

    double getPitch() const noexcept { return mState.pitch; }
    double getYaw() const noexcept { return mState.yaw; }
    double getDistance() const noexcept { return mState.distance; }
    double getElevation() const noexcept { return mState.elevation; }
    const double3& getCenter() const noexcept { return mState.center; }
    double2 getPitchRange() const noexcept { return mState.pitchRange; }
    double2 getYawRange() const noexcept { return mState.yawRange; }
    double2 getDistanceRange() const noexcept { return mState.distanceRange; }
    bool getUseDoubleTapToCenter() const noexcept { return mUseDoubleTapToCenter; }

    /// The world point under a screen position on the interaction plane (the ground for steep
    /// views, else a plane tilted halfway toward the view), relative to the eye; none when the
    /// ray runs parallel to the plane.
    std::optional<double3> intersectInteractionPlane(const class Screen& screen, float x,
                                                     float y) const;

    Predicate rotatePredicate;
    Predicate panPredicate;
    Predicate pickPredicate;
    Predicate fastZoomPredicate;

private:
    enum : std::uint8_t {
        PITCH_CHANGED = 0x1,
        YAW_CHANGED = 0x2,
        DISTANCE_CHANGED = 0x4,
        ELEVATION_CHANGED = 0x8,
        CENTER_CHANGED = 0x10,
        MATRIX_PENDING = 0x20,
        PROJECTION_CHANGED = 0x40,
        UPDATE_REQUESTED = 0x80,
        REBUILD_FLAGS = 0x5F,
    };

    // The block the change stamp covers: 27 doubles without padding.
    struct State {
        double pitch;
        double yaw;
        double elevation;
        double distance;
        double3 center;
        double2 pitchRange;
        double2 yawRange;
        double2 distanceRange;
        double2 elevationRange;
        double3 centerMin;
        double3 centerMax;
        double3 deltaCenterMin;
        double3 deltaCenterMax;
    };
    static_assert(sizeof(State) == 27 * sizeof(double), "the state block is 27 doubles");

    void setDefaults();
    /// The value setters: after a pending matrix, store the clamped value and flag a change.
    void setClamped(double value, double2 range, double& field, std::uint8_t flag);
    /// Derives the parameters from a matrix given through setModelMatrix.
    void syncFromMatrix();
    /// Rebuilds the matrix when a parameter changed.
    void rebuildMatrix();

    mat4 mModel;
    State mState;
    std::uint8_t mFlags = 0;
    bool mUseDoubleTapToCenter = false;
};

using OrbitManipulatorY = OrbitManipulator<axis<0>>;
using OrbitManipulatorZ = OrbitManipulator<axis<1>>;
using OrbitManipulatorX = OrbitManipulator<axis<2>>;

extern template class OrbitManipulator<axis<0>>;
extern template class OrbitManipulator<axis<1>>;
extern template class OrbitManipulator<axis<2>>;

} // namespace Tarn
