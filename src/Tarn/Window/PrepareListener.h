#pragma once

namespace Tarn {

/// Told at the start of PREPARE of every frame, in registration order
/// (WindowManager::addPrepareListener).
class PrepareListener {
public:
    virtual void prepare() = 0;
    virtual ~PrepareListener() = default;
};

} // namespace Tarn
