/*
 * Moves a camera around an orbit point. The pose is held twice, as orbit parameters in mState and
 * as the matrix mModel, and mFlags tells which one is ahead. A matrix set from outside stays
 * pending until syncFromMatrix breaks it into parameters; the setters clamp and flag parameters,
 * and rebuildMatrix turns them back into a matrix. Wheel input and gestures end in the same
 * setters, with intersectInteractionPlane turning pixels into points in space. The template
 * argument selects the world axis that is up.
 */
#include "Tarn/Input/OrbitManipulator.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/Event.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Core/InputHandler.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Scene/Parcel.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Core/VectorAngle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Tarn {

using namespace filament::math;

namespace {

constexpr double kOrbitPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegrees = 0.017453292519943295;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct AxisTable {
    double3 up, right, ground;
};

// Indexed by A::index. In each row ground equals cross(right, up), which makes it the camera's
// backward axis at yaw 0 and a pitch of 90 degrees. A new row has to keep this, since
// syncFromMatrix measures yaw against ground and rebuildMatrix builds the pose from right and up.
constexpr AxisTable kAxes[3] = {
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
};

/// v turned by t radians about the unit axis a (right-handed).
double3 turn(const double3& a, double t, const double3& v) {
    // Rodrigues' rotation formula, which needs a of unit length. Turning x by 90 degrees about z
    // leaves just the cross product, z cross x, which is y.
    const double c = std::cos(t);
    const double s = std::sin(t);
    return v * c + cross(a, v) * s + a * (dot(a, v) * (1.0 - c));
}

// The upper limit is applied last, so it wins if the limits are ever the wrong way round.
double clampTo(double v, double2 range) { return std::min(std::max(v, range.x), range.y); }

} // namespace

template <typename A> const double3& OrbitManipulator<A>::up() { return kAxes[A::index].up; }
template <typename A> const double3& OrbitManipulator<A>::right() { return kAxes[A::index].right; }
template <typename A> const double3& OrbitManipulator<A>::ground() {
    return kAxes[A::index].ground;
}

template <typename A> OrbitManipulator<A>::OrbitManipulator(filament::Camera* camera)
    : CameraManipulator(camera) {
    setDefaults();
}

template <typename A>
OrbitManipulator<A>::OrbitManipulator(Context& context, filament::Camera* camera)
    : CameraManipulator(context, camera) {
    setDefaults();
}

template <typename A> void OrbitManipulator<A>::setDefaults() {
    mModel = mat4();
    // Pitch is the angle between up and the direction from the orbit point to the eye: 0 looks
    // straight down, 90 degrees is level and 180 looks straight up.
    mState.pitch = kOrbitPi / 2.0;
    mState.yaw = 0.0;
    mState.elevation = 0.0;
    mState.distance = 8.0;
    mState.center = double3(0.0);
    mState.pitchRange = {0.0, kOrbitPi};
    // fmod in setYaw yields values within one turn either way, so this default range leaves them
    // as they are.
    mState.yawRange = {-kTwoPi, kTwoPi};
    mState.distanceRange = {1.0, 1000.0};
    mState.elevationRange = {-kInf, kInf};
    mState.centerMin = double3(-kInf);
    mState.centerMax = double3(kInf);
    mState.deltaCenterMin = double3(-kInf);
    mState.deltaCenterMax = double3(kInf);
    // mModel is still the identity here. Flagging the parameters as changed makes the first read
    // or update build the real pose.
    mFlags = PITCH_CHANGED | YAW_CHANGED | DISTANCE_CHANGED | ELEVATION_CHANGED | CENTER_CHANGED;
    initialize();
}

template <typename A> void OrbitManipulator<A>::initialize() {
    // The defaults test bits of the button mask and can overlap: 0x05 satisfies both rotate and
    // pan, and onGesture then rotates because it tests that first.
    rotatePredicate = [](const OrbitManipulator&, std::uint16_t mask) {
        return (mask & 0x8C) != 0;
    };
    panPredicate = [](const OrbitManipulator&, std::uint16_t mask) { return (mask & 0x1) != 0; };
    pickPredicate = [](const OrbitManipulator&, std::uint16_t mask) { return (mask & 0x1) != 0; };
    fastZoomPredicate = [](const OrbitManipulator&, std::uint16_t mask) {
        return (mask & 0x220) != 0;
    };
}

// ---- camera operations --------------------------------------------------------------------

template <typename A> void OrbitManipulator<A>::setModelMatrix(const mat4& model) {
    // The parameters follow at the next read; the screen pushes the pose every frame.
    mModel = model;
    mFlags |= MATRIX_PENDING;
}

template <typename A> mat4 OrbitManipulator<A>::getModelMatrix() const {
    // Reading the pose brings it up to date: the lazy state is an implementation detail.
    auto* self = const_cast<OrbitManipulator*>(this);
    // The order matters: a pending matrix has to become parameters first, since a rebuild for an
    // earlier parameter change would overwrite it.
    self->syncFromMatrix();
    self->rebuildMatrix();
    return mModel;
}

template <typename A>
void OrbitManipulator<A>::setCustomProjection(const mat4& projection, double near, double far) {
    Camera::setCustomProjection(projection, near, far);
    mFlags |= PROJECTION_CHANGED;
}

template <typename A> void OrbitManipulator<A>::frame(const double3& center,
                                                      const double3& halfExtents,
                                                      const float3* direction, float factor) {
    double3 grounded = center;
    // Takes out the part of the center along up, because height is kept apart as the elevation.
    // With y up, (1, 5, 2) becomes (1, 0, 2).
    grounded -= up() * dot(grounded, up());
    Camera::frame(grounded, halfExtents, direction, factor);
    syncFromMatrix();
    rebuildMatrix();
    // The rebuild has cleared the change flags by now, so the update is requested separately.
    requestUpdate();
}

// ---- manipulator operations ---------------------------------------------------------------

template <typename A> std::uint32_t OrbitManipulator<A>::getContentHash(std::uint32_t seed) const {
    // Hashes the raw bytes of the parameters together with their ranges, so changing a limit
    // changes the hash even when the pose stays the same.
    return computeCrc32(seed, &mState, sizeof(State));
}

template <typename A> bool OrbitManipulator<A>::isDirty() const {
    return (mFlags & (REBUILD_FLAGS | UPDATE_REQUESTED)) != 0;
}

template <typename A> void OrbitManipulator<A>::update() {
    syncFromMatrix();
    rebuildMatrix();
    mFlags &= std::uint8_t(~UPDATE_REQUESTED);
}

template <typename A> bool OrbitManipulator<A>::setParameter(const std::string& name, bool value) {
    if (name == "useDoubleTapToCenter") {
        mUseDoubleTapToCenter = value;
        return true;
    }
    return false;
}

// The leadingSpace entry is relative too: it shifts the center horizontally, away from the eye.
// With y up, yaw 0 and a value of 2, the center moves by (0, 0, -2), and a second call moves it
// again.
template <typename A>
bool OrbitManipulator<A>::setParameter(const std::string& name, double value) {
    // Deltas add to the value stored before a pending matrix is applied (by the setter).
    if (name == "pitch") setPitch(value);
    else if (name == "pitchInDegrees") setPitch(value * kDegrees);
    else if (name == "yaw") setYaw(value);
    else if (name == "yawInDegrees") setYaw(value * kDegrees);
    else if (name == "distance") setDistance(value);
    else if (name == "elevation") setElevation(value);
    else if (name == "leadingSpace")
        setCenter(mState.center - turn(up(), mState.yaw, ground()) * value);
    else if (name == "deltaPitch") setPitch(mState.pitch + value);
    else if (name == "deltaPitchInDegrees") setPitch(mState.pitch + value * kDegrees);
    else if (name == "deltaYaw") setYaw(mState.yaw + value);
    else if (name == "deltaYawInDegrees") setYaw(mState.yaw + value * kDegrees);
    else if (name == "deltaDistance") setDistance(mState.distance + value);
    else if (name == "deltaElevation") setElevation(mState.elevation + value);
    else return false;
    // True means the name is known; the value may have been clamped or may have changed nothing.
    return true;
}

template <typename A>
bool OrbitManipulator<A>::setParameter(const std::string& name, double2 value) {
    if (name == "pitchRange") setPitchRange(value.x, value.y);
    else if (name == "pitchRangeInDegrees") setPitchRange(value.x * kDegrees, value.y * kDegrees);
    else if (name == "yawRange") setYawRange(value.x, value.y);
    else if (name == "yawRangeInDegrees") setYawRange(value.x * kDegrees, value.y * kDegrees);
    else if (name == "distanceRange") {
        // An inverted range is ignored, yet the name was recognised, so the result is still true.
        if (value.x > value.y || value == mState.distanceRange) return true;
        mState.distanceRange = value;
        // The new range is stored before the sync, so a distance taken from a pending matrix is
        // already clamped to it. The clamp below covers the case with nothing pending: distance 8
        // with the range 10 to 50 becomes 10.
        syncFromMatrix();
        const double d = clampTo(mState.distance, value);
        if (d != mState.distance) {
            mState.distance = d;
            mFlags |= DISTANCE_CHANGED;
        }
    } else {
        return false;
    }
    return true;
}

template <typename A>
bool OrbitManipulator<A>::setParameter(const std::string& name, double3 value) {
    // The two delta limits bound later moveCenter steps and leave the present center where it is.
    if (name == "center") setCenter(value);
    else if (name == "deltaCenter") moveCenter(value);
    else if (name == "deltaCenterRangeMin") mState.deltaCenterMin = value;
    else if (name == "deltaCenterRangeMax") mState.deltaCenterMax = value;
    else return false;
    return true;
}

template <typename A>
bool OrbitManipulator<A>::getParameter(const std::string& name, double& out) const {
    // An unknown name leaves out untouched.
    if (name == "pitch") out = mState.pitch;
    else if (name == "yaw") out = mState.yaw;
    else if (name == "distance") out = mState.distance;
    else if (name == "elevation") out = mState.elevation;
    else return false;
    return true;
}

template <typename A>
bool OrbitManipulator<A>::getParameter(const std::string& name, double3& out) const {
    if (name != "center") return false;
    out = mState.center;
    return true;
}

// ---- setters --------------------------------------------------------------------------------

template <typename A> void OrbitManipulator<A>::setClamped(double value, double2 range,
                                                           double& field, std::uint8_t flag) {
    // A pending matrix is applied first; otherwise a later sync would overwrite the value set
    // here. When syncFromMatrix itself calls the setters, the pending flag is already cleared and
    // this returns at once.
    syncFromMatrix();
    const double v = clampTo(value, range);
    // An unchanged value raises no flag and so causes no rebuild.
    if (v != field) {
        field = v;
        mFlags |= flag;
    }
}

// With the default range, -7 wraps to about -0.717 and is then raised to 0; a negative angle is
// not shifted up by a turn to fit the range.
template <typename A> void OrbitManipulator<A>::setPitch(double value) {
    // Angles wrap into one turn first, keeping their sign.
    setClamped(std::fmod(value, kTwoPi), mState.pitchRange, mState.pitch, PITCH_CHANGED);
}

// Going past a full turn starts again near zero: 6.4 becomes about 0.117.
template <typename A> void OrbitManipulator<A>::setYaw(double value) {
    setClamped(std::fmod(value, kTwoPi), mState.yawRange, mState.yaw, YAW_CHANGED);
}

template <typename A> void OrbitManipulator<A>::setDistance(double value) {
    setClamped(value, mState.distanceRange, mState.distance, DISTANCE_CHANGED);
}

template <typename A> void OrbitManipulator<A>::setElevation(double value) {
    setClamped(value, mState.elevationRange, mState.elevation, ELEVATION_CHANGED);
}

// Clamps component by component in world axes, after applying a pending matrix so that a later
// sync cannot undo the new center.
template <typename A> void OrbitManipulator<A>::setCenter(const double3& center) {
    syncFromMatrix();
    double3 c;
    for (int i = 0; i < 3; ++i) {
        c[i] = std::min(std::max(center[i], mState.centerMin[i]), mState.centerMax[i]);
    }
    if (c != mState.center) {
        mState.center = c;
        mFlags |= CENTER_CHANGED;
    }
}

// Two limits apply in turn: the delta range bounds this step, then setCenter bounds the resulting
// position. With a delta maximum of 1 in x, a step of 3 moves the center by 1.
template <typename A> void OrbitManipulator<A>::moveCenter(const double3& delta) {
    double3 d;
    for (int i = 0; i < 3; ++i) {
        d[i] = std::min(std::max(delta[i], mState.deltaCenterMin[i]), mState.deltaCenterMax[i]);
    }
    setCenter(mState.center + d);
}

template <typename A> void OrbitManipulator<A>::setPitchRange(double min, double max) {
    if (min > max || (min == mState.pitchRange.x && max == mState.pitchRange.y)) return;
    // Pitch is an unsigned angle from the up axis, so limits outside 0 to pi have no meaning: (-1,
    // 2) is stored as (0, 2). The call below then pulls a pitch of 2.5 down to 2.
    mState.pitchRange = {std::max(0.0, min), std::min(kOrbitPi, max)};
    setPitch(mState.pitch);
}

template <typename A> void OrbitManipulator<A>::setYawRange(double min, double max) {
    if (min > max || (min == mState.yawRange.x && max == mState.yawRange.y)) return;
    // Stored as given. Limits more than a turn from zero on both sides restrict nothing, because
    // setYaw wraps before it clamps.
    mState.yawRange = {min, max};
    setYaw(mState.yaw);
}

// ---- pose -----------------------------------------------------------------------------------

template <typename A> void OrbitManipulator<A>::rebuildMatrix() {
    if (!(mFlags & REBUILD_FLAGS)) return;
    const double3& u = up();
    const double3 x = turn(u, mState.yaw, right());
    const double3 z = turn(u, mState.yaw, turn(right(), mState.pitch, u));
    const double3 y = cross(z, x);
    const double3 eye = mState.center + u * mState.elevation + z * mState.distance;
    mModel[0] = double4(x, 0.0);
    mModel[1] = double4(y, 0.0);
    mModel[2] = double4(z, 0.0);
    mModel[3] = double4(eye, 1.0);
    // A distance of 4 gives a scale of 0.25; below 1 the scale stays at 1.
    if (isOrthographic()) {
        // Moving the eye does not zoom an orthographic view: the distance scales it instead.
        const double s = mState.distance < 1.0 ? 1.0 : 1.0 / mState.distance;
        Camera::setScaling({s, s});
    }
    mFlags &= std::uint8_t(~REBUILD_FLAGS);
}

template <typename A> void OrbitManipulator<A>::syncFromMatrix() {
    if (!(mFlags & MATRIX_PENDING)) return;
    // Cleared before the work starts, because the setters at the end call this method again and
    // would otherwise recurse without end.
    mFlags &= std::uint8_t(~MATRIX_PENDING);
    const double3& u = up();

    mat4 m = mModel;
    const double w = m[3][3];
    for (int c = 0; c < 4; ++c) m[c] /= w;
    m[0][3] = m[1][3] = m[2][3] = 0.0;
    // The x and z axes alone are read, at unit length; y is derived from them later, which drops
    // scale and roll.
    double3 x = normalize(m[0].xyz);
    double3 z = normalize(m[2].xyz);
    const double3 eye = m[3].xyz;

    // Where the line of sight meets the plane through the orbit point (height elevation).
    const double height = dot(eye - u * mState.elevation, u);
    const double zu = dot(z, u);
    double d = mState.distance;
    // With the eye in the plane, or a line of sight parallel to it, there is no single crossing
    // point, so the stored distance is kept. Otherwise a height of 4 and a zu of 0.5 give a
    // distance of 8.
    if (std::abs(height) >= 1e-4 && std::abs(zu) > 1e-12) {
        const double t = height / zu;
        if (t < 0.0) {
            // The camera looks away from the plane: turn it around to face it.
            x = -x;
            z = -z;
            d = -t;
        } else {
            d = t;
        }
    }
    const double3 target = eye - z * d;

    const double pitch = dot(z, z) < 1e-8 ? 0.0 : UnsignedAngle(u, z);
    double yaw;
    // Looking straight up or down, z has no horizontal part to measure yaw from, so the x axis is
    // used against right instead.
    if (pitch < 1e-4 || std::abs(pitch - kOrbitPi) < 1e-4) {
        yaw = SignedAngle(right(), x - u * dot(x, u), u);
    } else {
        yaw = SignedAngle(ground(), z - u * dot(z, u), u);
    }

    // Roll-free pose through the same orbit point.
    x = turn(u, yaw, right());
    const double3 y = cross(z, x);
    // The matrix is written here as well, because the setters raise no flag for parameters that
    // come out unchanged, and then no rebuild would replace the pushed matrix.
    mModel[0] = double4(x, 0.0);
    mModel[1] = double4(y, 0.0);
    mModel[2] = double4(z, 0.0);
    mModel[3] = double4(target + z * d, 1.0);

    // Going through the setters applies the ranges: a pose beyond them is pulled back at the next
    // rebuild, so the matrix read later can differ from the one pushed.
    setPitch(pitch);
    setYaw(yaw);
    setDistance(d);
    // The orbit point (center + elevation u) is the target, so the rebuilt eye stays where the
    // matrix put it whatever the elevation.
    setCenter(target - u * mState.elevation);
}

// ---- input ----------------------------------------------------------------------------------

template <typename A> std::optional<double3>
OrbitManipulator<A>::intersectInteractionPlane(const Screen& screen, float px, float py) const {
    const mat4 model = getModelMatrix();
    mat4 rotation = model;
    // Dropping the translation makes the points relative to the eye while keeping world
    // directions. The result is relative to the eye too, so callers that need a world position add
    // the eye.
    rotation[3] = double4(0.0, 0.0, 0.0, 1.0);
    const mat4 m = rotation * getInverseProjectionMatrix() * mat4(screen.getScreenToClip());
    // Two points at different clip depths define the ray, which works for perspective and
    // orthographic projections alike.
    double4 a = m * double4(px, py, -1.0, 1.0);
    double4 b = m * double4(px, py, 1.0, 1.0);
    a /= a.w;
    b /= b.w;
    const double3& u = up();
    const double3 eye = model[3].xyz;
    const double3 plane = mState.center + u * mState.elevation;
    // Within 45 degrees of the up axis the horizontal plane through the orbit point is used.
    // Nearer to level that plane is seen almost edge-on and small pointer moves would give huge
    // steps, so a plane tilted 45 degrees towards the camera takes its place.
    const bool steep = mState.pitch < 0.7853981633974483 || mState.pitch > 2.356194490192345;
    const double3 n = steep ? u : turn(model[0].xyz, kOrbitPi / 4.0, model[1].xyz);
    const double3 v = b.xyz - a.xyz;
    const double vn = dot(v, n);
    // The ray runs almost parallel to the plane, so there is no usable hit.
    if (std::abs(vn) < 1e-4) return std::nullopt;
    const double t = dot(plane - eye - a.xyz, n) / vn;
    double3 hit = a.xyz + v * t;
    if (!steep) hit -= u * dot(hit + eye, u); // onto world height 0 along u
    return hit;
}

template <typename A> bool OrbitManipulator<A>::movesCamera(const Gesture& g) const {
    switch (g.type) {
    case Gesture::DRAG:
        // The end of a drag does not count as movement, while two-finger gestures count whatever
        // the button mask holds.
        return g.state != Gesture::ENDED &&
               (rotatePredicate(*this, g.buttons) || panPredicate(*this, g.buttons));
    case Gesture::TWO_FINGER:
    case Gesture::TWO_FINGER_PAN: return true;
    default: return false;
    }
}

template <typename A>
bool OrbitManipulator<A>::onInput(InputHandler& handler, const InputSnapshot& snapshot, float) {
    if (!(handler.getInputFlags() & InputHandler::INPUT_HOVERED)) return false;
    float w = snapshot.wheelY;
    if (fastZoomPredicate(*this, snapshot.buttons)) w *= 10.0f;
    if (std::abs(w) > 0.0f) {
        // The distance is divided by a factor, so a wheel step is proportional to it: w = 2 gives
        // 1.03 and takes 8 to about 7.77, fast zoom gives 1.3 and about 6.15. The clamp keeps the
        // factor positive: w = -100 would give -0.5 but yields 0.5, which doubles the distance.
        const double f = std::min(std::max(1.0 + 0.015 * double(w), 0.5), 2.0);
        setDistance(mState.distance / f);
    }
    return true;
}

template <typename A>
bool OrbitManipulator<A>::onGesture(InputHandler& handler, GestureHandler&, Gesture& g) {
    // Viewport size and pixel mapping come from the screen, so another kind of handler cannot be
    // served.
    auto* screen = dynamic_cast<Screen*>(&handler);
    if (!screen) return false;
    const bool rotate = rotatePredicate(*this, g.buttons);
    const bool pan = panPredicate(*this, g.buttons);
    const bool pick = pickPredicate(*this, g.buttons);
    const auto& p0 = g.previous[0];
    const auto& c0 = g.current[0];

    switch (g.type) {
    case Gesture::DRAG:
        if (rotate) {
            // A drag across the full viewport is one turn: moving right by 480 of 1920 pixels
            // lowers yaw by 90 degrees. Positions have their origin at the bottom left, so
            // dragging up raises pitch.
            setYaw(mState.yaw + double(p0.x - c0.x) / screen->getViewportWidth() * kTwoPi);
            setPitch(mState.pitch + double(c0.y - p0.y) / screen->getViewportHeight() * kTwoPi);
        } else if (pan) {
            const auto a = intersectInteractionPlane(*screen, p0.x, p0.y);
            const auto b = intersectInteractionPlane(*screen, c0.x, c0.y);
            // Both hits are relative to the same eye, which cancels out. Moving the center by old
            // minus new keeps the grabbed point under the pointer.
            if (a && b) moveCenter(*a - *b);
        }
        break;
    case Gesture::TAP:
    case Gesture::MULTIPLE_TAP:
    case Gesture::LONG_PRESS: {
        if (!pick) break;
        const auto hit = intersectInteractionPlane(*screen, c0.x, c0.y);
        if (!hit) break;
        const double3 world = *hit + getModelMatrix()[3].xyz;
        const std::uint16_t type = g.type == Gesture::TAP            ? 21001
                                   : g.type == Gesture::MULTIPLE_TAP ? 21002
                                                                     : 21003;
        Context& context = screen->getContext();
        // Without an event manager, or when no event comes back, the notification is skipped but a
        // double tap can still center the view.
        if (EventManager* events = context.getEventManager()) {
            Event* event = events->post(type, screen, screen, 0);
            if (event) event->attachParcel<ParcelTemplate<double3>>(world);
        }
        if (g.type == Gesture::MULTIPLE_TAP && mUseDoubleTapToCenter) setCenter(world);
        break;
    }
    case Gesture::TWO_FINGER: {
        const auto a = intersectInteractionPlane(*screen, p0.x, p0.y);
        const auto b = intersectInteractionPlane(*screen, g.previous[1].x, g.previous[1].y);
        const auto c = intersectInteractionPlane(*screen, c0.x, c0.y);
        const auto d = intersectInteractionPlane(*screen, g.current[1].x, g.current[1].y);
        // The four hits are taken from one pose before a setter changes it, and a single miss
        // leaves the camera as it is.
        if (!a || !b || !c || !d) break;
        const double3& u = up();
        const double3& r = right();
        // Ratio of the finger spans in the plane: a span growing from 2 to 4 gives 2 and halves
        // the distance.
        const double s = std::sqrt(length2(*d - *c) / length2(*b - *a));
        const auto twist = [&](const double3& v) {
            // Angle of v about up, counted from right.
            return std::atan2(dot(v, cross(u, r)), dot(v, r));
        };
        const double tw = twist(*d - *c) - twist(*b - *a);
        // Read before the setters below run, since the midpoints must belong to the pose the hits
        // were computed with.
        const double3 eye = getModelMatrix()[3].xyz;
        const double3 m0 = (*a + *b) * 0.5 + eye;
        const double3 m1 = (*c + *d) * 0.5 + eye;
        const double3 center = mState.center;
        setYaw(mState.yaw - tw);
        setDistance(mState.distance / s);
        // Turns and scales the center about the midpoint of the fingers, so the point that was
        // between them follows them. Without twist or zoom this reduces to a shift by m0 - m1.
        setCenter(m0 + turn(u, -tw, center - m1) / s);
        break;
    }
    case Gesture::TWO_FINGER_PAN: {
        const double dy = double(c0.y + g.current[1].y) - double(p0.y + g.previous[1].y);
        // The factor 0.5 averages the two fingers, and a full viewport height is 90 degrees: a
        // mean move of 270 of 1080 pixels changes pitch by 22.5 degrees.
        setPitch(mState.pitch + dy * 0.5 * (kOrbitPi / 2.0) / screen->getViewportHeight());
        break;
    }
    default: break;
    }
    // Also true for gestures that changed nothing; the consumed byte is not set here.
    return true;
}

// The member templates are defined in this source file, so another axis needs its own
// instantiation here as well as a row in kAxes.
template class OrbitManipulator<axis<0>>;
template class OrbitManipulator<axis<1>>;
template class OrbitManipulator<axis<2>>;

} // namespace Tarn
