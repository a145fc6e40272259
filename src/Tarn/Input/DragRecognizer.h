#pragma once

#include "Tarn/Input/GestureRecognizer.h"

namespace Tarn {

/// One-pointer drags: publishes a drag every frame while exactly one pointer is held, with the
/// state began on the press frame, moved or stationary after it and ended on release or as
/// soon as the number of held pointers is no longer one. Never claims the pointers.
class DragRecognizer : public GestureRecognizer {
public:
    std::uint16_t getType() const override { return Gesture::DRAG; }
    bool feed(InputHandler& handler, const InputSnapshot& previous, const InputSnapshot& current,
              float dt) override;
};

} // namespace Tarn
