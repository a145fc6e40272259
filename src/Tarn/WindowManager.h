#pragma once

#include "Tarn/RunnableQueue.h"

#include <cstdint>
#include <vector>

namespace Tarn {

class Context;
class Window;

/// Makes the process DPI-aware the first time it is called (a no-op on Linux, where the UI
/// scale comes from the drawable-to-window ratio).
void SetProcessDpiAwarenessOnce();

/**
 * The owner of the engine windows of one context and the router of SDL events. The context
 * creates it in its constructor.
 *
 * This is the part the engine core relies on: creation, the owning context, the BEGIN and END
 * queues of the frame, window and node id counters, the current window and the quit flag. The
 * windows, window nodes, focus tracking and the event pump are added by the window code.
 * Main thread only.
 */
class WindowManager {
public:
    /// Allocates and constructs a manager. nativeWindow may be null (no window to wrap).
    static WindowManager* create(Context& context, void* nativeWindow);

    WindowManager(Context& context, void* nativeWindow);
    ~WindowManager();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    Context& getContext() const noexcept { return *mContext; }

    std::size_t windowCount() const noexcept { return mWindows.size(); }
    int getCurrentWindowId() const noexcept { return mCurrentWindowId; }
    int takeNextWindowId() noexcept { return mNextWindowId++; }
    int takeNextNodeId() noexcept { return mNextNodeId++; }

    bool shouldQuit() const noexcept { return mQuit; }
    void setQuit(bool quit) noexcept { mQuit = quit; }

    RunnableQueue& getBeginQueue() noexcept { return mBeginQueue; }
    RunnableQueue& getEndQueue() noexcept { return mEndQueue; }

private:
    /// Clears the current window's binding in the context.
    void unbind();

    std::vector<Window*> mWindows; // owned
    int mCurrentWindowId = -1;
    int mNextWindowId = 0;
    bool mQuit = false;
    int mNextNodeId = 0;
    Context* mContext; // not owned: the context owns the manager
    RunnableQueue mBeginQueue;
    RunnableQueue mEndQueue;
};

} // namespace Tarn
