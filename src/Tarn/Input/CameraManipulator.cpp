/*
 * Supplies the defaults of a camera that knows no parameters and reacts to no input. The getters
 * leave `out` untouched when they answer false, so a caller has to test the result before using
 * the value.
 */
#include "Tarn/Input/CameraManipulator.h"

namespace Tarn {

using namespace filament::math;

// The value's type picks the overload: 1.0 selects double, while a plain 1 is ambiguous and does
// not compile.
bool CameraManipulator::setParameter(const std::string&, bool) { return false; }
bool CameraManipulator::setParameter(const std::string&, double) { return false; }
bool CameraManipulator::setParameter(const std::string&, double2) { return false; }
bool CameraManipulator::setParameter(const std::string&, double3) { return false; }
bool CameraManipulator::getParameter(const std::string&, bool&) const { return false; }
bool CameraManipulator::getParameter(const std::string&, double&) const { return false; }
bool CameraManipulator::getParameter(const std::string&, double2&) const { return false; }
bool CameraManipulator::getParameter(const std::string&, double3&) const { return false; }
bool CameraManipulator::movesCamera(const Gesture&) const { return false; }
bool CameraManipulator::onInput(InputHandler&, const InputSnapshot&, float) { return false; }
bool CameraManipulator::onGesture(InputHandler&, GestureHandler&, Gesture&) { return false; }

} // namespace Tarn
