#pragma once

#include <cstdint>
#include <functional>

namespace Tarn {

class Context;
class LayoutNode;
class Screen;
class Window;

/**
 * Places one screen in an engine window. The node owns its screen and a layout node that gives
 * the screen its rectangle; joining a window (attach under one of its layout nodes) appends the
 * node to the window's node list and registers the screens of its screen's group with the
 * window's input queue.
 *
 * Hooks: resize (LAYOUT; by default the screen's viewport follows the layout node's outer
 * rectangle), close (the window's close button), skip (RENDER; by default skip while the
 * screen's change stamp stays the same). Orders: draw order (RENDER, highest first), prepare
 * order (PREPARE), and the screen's input order.
 *
 *     WindowNode* node = manager.findWindowNode(manager.createWindowNode(window, screen));
 *     node->setOrder(1000);
 *
 * The window manager creates, numbers and destroys nodes. Main thread only.
 */
class WindowNode {
public:
    using Hook = std::function<void(WindowNode&)>;
    using SkipHook = std::function<bool(WindowNode&)>;

    /// Both window and screen may be null. Without a screen a new one is made on the context.
    /// With a window the node fills the window's layout root at once and its resize hook runs.
    WindowNode(Context& context, Window* window, Screen* screen);
    /// Detaches the node and its layout subtree from its window, destroys the screen and the
    /// layout node.
    ~WindowNode();

    WindowNode(const WindowNode&) = delete;
    WindowNode& operator=(const WindowNode&) = delete;

    /// Places the node under a layout node (null detaches): inside the same window only the
    /// layout parent changes; into another window the node and every window node placed below
    /// it move there.
    void attach(LayoutNode* parent);
    /// Takes the node out of its layout; with descendants also takes it, and the window nodes
    /// placed below it, out of the window (node list and input handlers).
    void detach(bool withDescendants);

    void registerResize(Hook hook);
    void registerSkip(SkipHook hook);
    void registerClose(Hook hook);
    void resize();
    void notifyClose();
    bool isSkipped();

    void setOrder(std::int32_t order) noexcept { mOrder = order; }
    std::int32_t getOrder() const noexcept { return mOrder; }
    void setPrepareOrder(std::int32_t order) noexcept { mPrepareOrder = order; }
    std::int32_t getPrepareOrder() const noexcept { return mPrepareOrder; }
    void setScreenOrder(std::uint32_t order) noexcept;
    std::uint32_t getScreenOrder() const noexcept;

    /// Holds the screen's group root (null: no screen). Input registrations do not change.
    void setScreen(Screen* screen);
    Screen* getScreen() const noexcept { return mScreen; }
    /// Called by a screen that ends while this node holds it: its group leaves the window's
    /// input queue and the node lets go of it.
    void releaseScreen(Screen* screen);

    Window* getWindow() const noexcept { return mWindow; }
    bool isDetached() const noexcept { return mWindow == nullptr; }
    LayoutNode* getLayoutNode() const noexcept { return mLayoutNode; }
    std::uint32_t getId() const noexcept { return mId; }
    void setId(std::uint32_t id) noexcept { mId = id; }
    Context& getContext() const noexcept { return *mContext; }

private:
    /// Registers (or removes) every screen of the screen's group with the window's input queue.
    void registerInput(bool add);

    Window* mWindow = nullptr;
    Screen* mScreen = nullptr;         // owned
    LayoutNode* mLayoutNode = nullptr; // owned
    Hook mResize;
    Hook mClose;
    SkipHook mSkip;
    std::uint32_t mId = 0;
    std::int32_t mOrder = 0;
    std::int32_t mPrepareOrder = 0;
    Context* mContext;
};

} // namespace Tarn
