#include "Tarn/WindowManager.h"

#include "Tarn/Context.h"

#include <mutex>

namespace Tarn {

void SetProcessDpiAwarenessOnce() {
    static std::once_flag once;
    // Linux has no process DPI awareness to switch on; the flag keeps the call's contract.
    std::call_once(once, [] {});
}

WindowManager* WindowManager::create(Context& context, void* nativeWindow) {
    return new WindowManager(context, nativeWindow);
}

WindowManager::WindowManager(Context& context, void* nativeWindow) : mContext(&context) {
    // No engine window wraps the native handle here: the window code does that once engine
    // windows exist. Until then no window is current.
    unbind();
}

WindowManager::~WindowManager() = default;

void WindowManager::unbind() {
    mContext->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace Tarn
