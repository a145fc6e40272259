#pragma once

namespace Tarn {

class InputHandler;
struct InputSnapshot;

/// Receives a screen's input snapshot once per frame (manipulators, the pick handler, the
/// overlay UI instance, the gesture handler).
class InputReceiver {
public:
    virtual ~InputReceiver() = default;
    /// True when the receiver used the input.
    virtual bool onInput(InputHandler& handler, const InputSnapshot& snapshot, float dt) = 0;
};

} // namespace Tarn
