#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace Tarn {

class LayoutNode;
class Window;

/**
 * The box layout of an engine window: a tree of LayoutNode boxes that divides the window's
 * drawable area among its window nodes. The window lays it out once per frame from its root in
 * (0, 0, drawable width, drawable height), drawable pixels with y growing upward.
 *
 * The layout owns every node registered with it (destroyed with the layout) and finds named
 * nodes; the application looks its screen areas up by name:
 *
 *     LayoutNode* side = window->getLayoutRoot()->getLayout()->find("side");
 *
 * Main thread only.
 */
class Layout {
public:
    explicit Layout(Window* window) : mWindow(window) {}
    /// Destroys every node still registered, then the name map.
    ~Layout();

    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    /// The root, created on first call as an unnamed node of this layout filling its rectangle.
    LayoutNode* getRoot();
    /// The root, or null before the first getRoot().
    LayoutNode* peekRoot() const noexcept { return mRoot; }

    /// The node the name maps to, or null.
    LayoutNode* find(const std::string& name) const;

    /// Every registered node, in registration order.
    const std::vector<LayoutNode*>& getNodes() const noexcept { return mNodes; }
    Window* getWindow() const noexcept { return mWindow; }

    /// Clears the changed flag of every registered node (before a layout pass).
    void clearChanged();

private:
    friend class LayoutNode;

    /// Appends the node to the node list and maps its name (replacing an earlier mapping).
    void add(LayoutNode* node);
    /// Removes the node from the list and erases its name mapping when it points to the node.
    void remove(LayoutNode* node);

    LayoutNode* mRoot = nullptr;
    std::vector<LayoutNode*> mNodes;
    std::unordered_map<std::string, LayoutNode*> mNames;
    Window* mWindow;
};

} // namespace Tarn
