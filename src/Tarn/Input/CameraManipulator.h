#pragma once

#include "Tarn/Scene/Camera.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Input/GestureReceiver.h"
#include "Tarn/Input/InputReceiver.h"

#include <cstdint>
#include <string>

namespace Tarn {

/**
 * A camera that a screen drives from user input: it receives each frame's input snapshot and
 * the gestures recognised from it, keeps named parameters that configuration and editor code
 * set and read, and reports a change stamp so that a window can skip redrawing a screen whose
 * camera did not move. The base does nothing: every setter and getter answers false and the
 * stamp is the seed. A screen holds at most one, which is also its camera.
 */
class CameraManipulator : public Camera, public InputReceiver, public GestureReceiver {
public:
    using Camera::Camera;

    /// The seed continued over the manipulator's state.
    virtual std::uint32_t getContentHash(std::uint32_t seed) const { return seed; }
    /// True when a parameter changed since the pose was last rebuilt.
    virtual bool isDirty() const { return false; }
    virtual void requestUpdate() {}
    /// Brings the pose up to date with the parameters.
    virtual void update() {}

    /// True when the name is known (whether or not the value changed anything).
    virtual bool setParameter(const std::string& name, bool value);
    virtual bool setParameter(const std::string& name, double value);
    virtual bool setParameter(const std::string& name, filament::math::double2 value);
    virtual bool setParameter(const std::string& name, filament::math::double3 value);
    /// True, with out filled, for a known name.
    virtual bool getParameter(const std::string& name, bool& out) const;
    virtual bool getParameter(const std::string& name, double& out) const;
    virtual bool getParameter(const std::string& name, filament::math::double2& out) const;
    virtual bool getParameter(const std::string& name, filament::math::double3& out) const;

    /// True when the gesture, still in flight (a drag not yet ended, a two-finger gesture),
    /// moves this camera when it reaches it. Base: never.
    virtual bool movesCamera(const Gesture& gesture) const;

    bool onInput(InputHandler& handler, const InputSnapshot& snapshot, float dt) override;
    bool onGesture(InputHandler& handler, GestureHandler& gestures, Gesture& gesture) override;
};

} // namespace Tarn
