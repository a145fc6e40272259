#pragma once

namespace Tarn {

class GestureHandler;
class InputHandler;
struct Gesture;

/// Receives the gestures a screen's gesture handler recognised in a frame. A receiver that
/// takes a gesture sets its consumed byte, which hides it from the receivers after it.
class GestureReceiver {
public:
    virtual ~GestureReceiver() = default;
    /// True when the receiver used the gesture.
    virtual bool onGesture(InputHandler& handler, GestureHandler& gestures, Gesture& gesture) = 0;
};

} // namespace Tarn
