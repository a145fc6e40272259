/*
 * Moves a screen and its layout node into and out of windows, keeping three records in step: the
 * layout tree, the window's node list and the input queue's handlers. attach does the joining and
 * leaves the old window through detach first; the destructor also leaves through detach.
 * registerInput works on whichever window mWindow names, so it runs after that pointer is set on
 * joining and before it is cleared on leaving. The resize, skip and close hooks are plain
 * callbacks that the node runs on itself.
 */
#include "Tarn/Window/WindowNode.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Window/Layout.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/Window.h"

#include <deque>
#include <vector>

namespace Tarn {

namespace {

void defaultResize(WindowNode& node) {
    Screen* screen = node.getScreen();
    if (!screen) return;
    const LayoutNode::Rect& r = node.getLayoutNode()->getOuter();
    screen->resize(r.x, r.y, r.width, r.height, Screen::Projection{});
}


/// The screens of a group root's group (the root alone when it has no list).
template <typename F> void forEachGroupScreen(Screen* root, F&& f) {
    if (!root) return;
    if (const std::vector<Screen*>* group = root->getGroup()) {
        // Iterates over a copy, so the loop stays valid if f changes the group's own list.
        const std::vector<Screen*> copy = *group;
        for (Screen* screen : copy) f(screen);
    } else {
        f(root);
    }
}

} // namespace

WindowNode::WindowNode(Context& context, Window* window, Screen* screen) : mContext(&context) {
    // The screen and the layout node must both exist before attach, which links the layout node
    // and registers the screen's group.
    setScreen(screen ? screen : new Screen(context, nullptr));
    mLayoutNode = new LayoutNode(nullptr);
    mLayoutNode->setOwner(this);
    mResize = defaultResize;
    if (window) {
        attach(window->getLayoutRoot());
        // The layout runs before the resize hook because the default hook reads the layout node's
        // outer rectangle.
        window->layout();
        resize();
    }
}

WindowNode::~WindowNode() {
    // Leaves the window first: detach still needs the screen to find its handlers and the layout
    // node to find the subtree.
    detach(true);
    if (Screen* screen = mScreen) {
        // Both links are cut before the screen is destroyed, so a releaseScreen call from the
        // ending screen finds no match and returns.
        screen->setWindowNode(nullptr);
        mScreen = nullptr;
        mContext->destroy(screen);
    }
    delete mLayoutNode;
    mLayoutNode = nullptr;
}

void WindowNode::registerInput(bool add) {
    if (!mWindow || !mWindow->getInputQueue()) return;
    InputManager* queue = mWindow->getInputQueue();
    forEachGroupScreen(mScreen, [queue, add](Screen* screen) {
        if (add) {
            queue->addHandler(screen);
        } else {
            queue->removeHandler(screen);
        }
    });
}

void WindowNode::attach(LayoutNode* parent) {
    if (!parent) {
        detach(true);
        return;
    }
    Layout* layout = parent->getLayout();
    // A parent outside any layout has no window to join, so the node leaves its window and is only
    // linked into the tree.
    if (!layout) {
        detach(true);
        mLayoutNode->setParent(parent);
        return;
    }
    Window* target = layout->getWindow();
    // Also true when both are null. The node list and input handlers already fit, so they are left
    // alone.
    if (target == mWindow) {
        mLayoutNode->setParent(parent);
        return;
    }

    detach(true);
    mLayoutNode->setParent(parent);
    // Breadth-first over the layout subtree: each node re-registers under its own parent, which
    // moves it into the parent's layout; the window nodes found move with it.
    std::vector<WindowNode*> moved;
    std::deque<LayoutNode*> queue{mLayoutNode};
    while (!queue.empty()) {
        LayoutNode* node = queue.front();
        queue.pop_front();
        node->setParent(node->getParent());
        if (WindowNode* owner = node->getOwner()) moved.push_back(owner);
        queue.insert(queue.end(), node->getChildren().begin(), node->getChildren().end());
    }
    // Runs once the whole subtree is in its new layout. For a node A with B below it, moved is A,
    // B, so parents join the window's list before their descendants.
    for (WindowNode* node : moved) {
        node->mWindow = target;
        if (target) {
            target->addNode(node);
            node->registerInput(true);
        }
    }
}

void WindowNode::detach(bool withDescendants) {
    // The layout link is cut first so that this node tops its own subtree, which the getTopmost
    // test below relies on.
    mLayoutNode->detach(withDescendants);
    if (!withDescendants || !mWindow) return;
    Window* window = mWindow;
    // Collected before any removal, since removeNode changes the list being walked.
    std::vector<WindowNode*> leaving;
    for (WindowNode* node : window->getNodes()) {
        if (node->mLayoutNode->getTopmost() == mLayoutNode) leaving.push_back(node);
    }
    for (WindowNode* node : leaving) {
        node->registerInput(false);
        window->removeNode(node);
        node->mWindow = nullptr;
    }
}

void WindowNode::registerResize(Hook hook) {
    // An empty hook brings the default back, whereas an empty close hook means nothing runs.
    mResize = hook ? std::move(hook) : Hook(defaultResize);
}

void WindowNode::registerSkip(SkipHook hook) {
    if (hook) {
        mSkip = std::move(hook);
        return;
    }
    // Skips while the screen's change stamp stays the one this node last saw. Each node keeps its
    // own: node ids start again with every window manager, so a table by id would hand a new
    // node the stamp an earlier one saw.
    mSkip = [seen = std::uint32_t{0}](WindowNode& node) mutable {
        const std::uint32_t stamp = node.getScreen() ? node.getScreen()->getChangeStamp() : 0;
        if (stamp == seen) return true;
        seen = stamp;
        return false;
    };
}

void WindowNode::registerClose(Hook hook) { mClose = std::move(hook); }

void WindowNode::resize() {
    if (mResize) mResize(*this);
}

void WindowNode::notifyClose() {
    if (mClose) mClose(*this);
}

// Without a registered hook nothing is skipped. The stamp hook consumes the change it reports, so
// a second call in the same frame would answer true.
bool WindowNode::isSkipped() { return mSkip ? mSkip(*this) : false; }

void WindowNode::setScreenOrder(std::uint32_t order) noexcept {
    if (mScreen) mScreen->setOrder(order);
}

std::uint32_t WindowNode::getScreenOrder() const noexcept {
    return mScreen ? mScreen->getOrder() : 0;
}

void WindowNode::setScreen(Screen* screen) {
    // Unlinking the old screen first leaves the link intact when the same group root is set again.
    if (mScreen) mScreen->setWindowNode(nullptr);
    mScreen = screen ? screen->getShareScreen() : nullptr;
    if (mScreen) mScreen->setWindowNode(this);
}

void WindowNode::releaseScreen(Screen* screen) {
    if (!screen || screen != mScreen) return;
    // Must precede clearing mScreen, through which the group's handlers are found.
    registerInput(false);
    mScreen = nullptr;
}

} // namespace Tarn
