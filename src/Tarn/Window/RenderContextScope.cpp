/*
 * Switches the current window for a scope by saving the manager's and render context's state, then
 * entering the new one. Nested scopes must end in reverse order, or an older state overwrites a
 * newer one.
 */
#include "Tarn/Window/RenderContextScope.h"

#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"

namespace Tarn {

RenderContextScope::RenderContextScope(Window& window) { enter(window, nullptr); }

RenderContextScope::RenderContextScope(WindowNode& node) {
    // Without a window the manager stays null, and restore() does nothing.
    if (Window* window = node.getWindow()) enter(*window, &node);
}

void RenderContextScope::enter(Window& window, WindowNode* node) {
    mManager = &window.getManager();
    RenderContext& rc = mManager->getRenderContext();
    mSavedId = mManager->getCurrentWindowId();
    mSavedWindow = rc.getWindow();
    mSavedNode = rc.getWindowNode();
    mManager->makeCurrent(window.getId());
    rc.setWindow(&window);
    rc.setWindowNode(node);
}

void RenderContextScope::restore() {
    if (!mManager) return;
    // The earlier window may have been destroyed inside the scope, so its id is looked up first.
    if (mManager->findWindow(mSavedId)) mManager->makeCurrent(mSavedId);
    RenderContext& rc = mManager->getRenderContext();
    rc.setWindow(mSavedWindow);
    rc.setWindowNode(mSavedNode);
    mManager = nullptr;
}

} // namespace Tarn
