#pragma once

namespace Tarn {

class Window;
class WindowManager;
class WindowNode;

/**
 * Makes a window (or a window node's window) current for a stretch of code and puts the
 * previous current window, render-context window and node back when it ends:
 *
 *     {
 *         RenderContextScope scope(*node);
 *         node->getScreen()->render();
 *     }
 */
class RenderContextScope {
public:
    explicit RenderContextScope(Window& window);
    explicit RenderContextScope(WindowNode& node);
    ~RenderContextScope() { restore(); }

    RenderContextScope(const RenderContextScope&) = delete;
    RenderContextScope& operator=(const RenderContextScope&) = delete;

    /// Puts the remembered state back (once).
    void restore();

private:
    void enter(Window& window, WindowNode* node);

    WindowManager* mManager = nullptr;
    int mSavedId = -1;
    Window* mSavedWindow = nullptr;
    WindowNode* mSavedNode = nullptr;
};

} // namespace Tarn
