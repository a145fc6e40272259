#include "Tarn/TweenManager.h"

namespace Tarn {

void TweenManager::notifyDestroyed(const void* target) {
    std::lock_guard<std::mutex> lock(mDestroyed.mutex());
    mDestroyed.writeBuffer().second.push_back(target);
}

void TweenManager::update(float deltaSeconds) {
    auto& batch = mDestroyed.swap();
    // No tween is running yet, so there is nothing to stop for the destroyed targets.
    batch.first.clear();
    batch.second.clear();
}

} // namespace Tarn
