#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// Where a panel dropped on a dock node lands: as a tab of it (Centre) or beside it, the node
/// split in two.
enum class DockSide : int { Centre = 0, Left, Right, Top, Bottom };

/// A rectangle in UI points.
struct DockRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

/// A drop target: a leaf of a region (0: the whole region) and the side to land on.
struct DockTarget {
    int region = -1; ///< -1: no target
    unsigned leaf = 0;
    DockSide side = DockSide::Centre;
    bool valid() const { return region >= 0; }
};

/// One node of a region's tree: a leaf holds tabs, a split holds two children.
struct DockNode {
    unsigned id = 0;               ///< leaf: its dock id (the default target of panels)
    std::vector<std::string> tabs; ///< leaf: panel keys in tab order
    int selected = 0;              ///< leaf: index of the shown tab
    bool stacked = false;          ///< split: the children one above the other (else side by side)
    float ratio = 0.5f;            ///< split: the first child's share
    std::unique_ptr<DockNode> first, second;
    bool isLeaf() const { return first == nullptr; }
};

/// A native window of its own holding panels: its place on the desktop (screen units), its
/// panels' keys in their order and the lines of its dock tree (its tabs and splits, as a window's
/// `DockModel` writes them; empty: the panels are tabs of one node).
struct DockWindowRecord {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> keys;
    std::string tree;
};

/**
 * Where the panels of one native window are. In the main window: one tree per dock region whose
 * leaves hold the panels as tabs, the panels floating as windows of their own inside the main
 * window, the sizes the author gave the regions, and the native windows of their own (kept for
 * the layout file; the window migrator owns the live ones). In a window of its own (`Window`):
 * one tree that fills the window (region 0, written as "window"). A panel is in at most one
 * place. No Dear ImGui here: the dock layer draws it.
 */
class DockModel {
public:
    static constexpr int kRegions = 6; ///< root, left, right, down, up, center
    enum class Kind { Main, Window };

    /// Whether panels dock into a region of the main window (left, right and down).
    static bool IsDockable(int region);
    /// Whether the leaves of a region are stacked top to bottom (left, right) by default.
    static bool StacksLeaves(int region);
    /// A split ratio kept within 0.05 .. 0.95 (0.5 for a value that is not a number).
    static float ClampRatio(float ratio);

    explicit DockModel(Kind kind = Kind::Main) : mKind(kind) {}
    DockModel(const DockModel&) = delete;
    DockModel& operator=(const DockModel&) = delete;

    Kind kind() const { return mKind; }
    /// Whether panels dock into a region of this model (a window's: region 0 only).
    bool takesPanels(int region) const;
    /// A region's name in the layout file ("window" for a window's tree).
    const char* regionName(int region) const;

    void clear();
    bool empty() const;

    /// Appends an empty leaf along a region's default axis with an equal share; false when the
    /// id is 0 or already used, or the region does not take panels.
    bool appendLeaf(int region, unsigned id);
    /// Appends a panel as the last tab of a leaf; false when the leaf does not exist or the
    /// panel already has a place.
    bool addTab(unsigned leaf, const std::string& key);
    /**
     * Moves a panel (wherever it is) to a target: as a tab of the leaf, or into a new leaf
     * `newLeaf` beside it (the leaf, or the whole region when the target's leaf is 0, split in
     * half). An empty region takes the panel as its only leaf. False (nothing changes) when the
     * target does not exist, or when the panel is the only tab of the target leaf.
     */
    bool dock(const std::string& key, const DockTarget& target, unsigned newLeaf);
    /// Takes a panel out of its leaf (an emptied leaf goes, its sibling takes the parent's place)
    /// or out of the floating list; false when it had no place.
    bool remove(const std::string& key);
    /// Takes a panel out of its place and makes it a floating window of the main window.
    void makeFloating(const std::string& key);
    bool isFloating(const std::string& key) const;
    /// Moves a tab to an index of its leaf (clamped); false when it is in no leaf.
    bool moveTab(const std::string& key, int index);
    /// Makes a panel the shown tab of its leaf.
    bool select(const std::string& key);

    /// The leaf holding a panel (null: none) and the region it is in (-1: none).
    const DockNode* leafOf(const std::string& key) const;
    int regionOf(const std::string& key) const;
    const DockNode* findLeaf(unsigned id) const;
    DockNode* findLeaf(unsigned id);
    /// The region a leaf is in, -1 when none.
    int regionOfLeaf(unsigned id) const;
    const DockNode* root(int region) const;
    DockNode* root(int region);
    /// Every leaf id and every placed key (tests and checks).
    std::vector<std::string> placedKeys() const;

    /// A leaf, or a splitter between the two children of a split, laid out in a region.
    struct LeafArea {
        DockNode* leaf = nullptr;
        DockRect rect;
    };
    struct SplitterArea {
        DockNode* split = nullptr;
        DockRect rect;   ///< the bar between the children
        DockRect parent; ///< the split's whole rectangle
    };
    /// Lays a region's tree out in its area; splitters are bars of `gap` points between children.
    void layout(int region, const DockRect& area, std::vector<LeafArea>& leaves,
                std::vector<SplitterArea>* splitters = nullptr, float gap = 0.0f);
    /// The target under a point, given the areas of the regions (kRegions of them): the leaf's
    /// outer quarter on each side splits it, its middle takes a tab; an empty region that takes
    /// panels takes the panel whole. Regions that hold panels are looked at before empty ones,
    /// whose areas (their size when they take a panel) may lie over them.
    DockTarget hitTest(const DockRect* areas, float x, float y);
    /// The rectangle a panel dropped on the target would take (shown while dragging).
    DockRect previewRect(const DockRect* areas, const DockTarget& target);

    /// The size (points) the author gave a region by dragging its edge; 0: its default size.
    float size(int region) const;
    /// Keeps a region's size (0 forgets it; sizes that are not numbers or not positive too).
    void setSize(int region, float size);

    /// The layout as lines of the layout file's section (no section header); each native window's
    /// line is followed by the lines of its tree.
    std::string serialise() const;
    /**
     * Reads lines written by `serialise` into this (cleared first). Lines that do not parse,
     * nodes whose parent is missing and repeated panels are dropped; a split left with one child
     * gives way to it and an empty leaf goes. The tree lines after a native window's line go to
     * that window's record (read later by the window's own model). Returns false when nothing
     * usable was read.
     */
    bool restore(const std::string& text);
    /// Drops every panel (tabs, floating, native windows) that `known` says no longer exists.
    template <class Known> void prune(const Known& known) {
        for (const std::string& key : placedKeys())
            if (!known(key)) remove(key);
        for (DockWindowRecord& window : windows) {
            std::erase_if(window.keys, [&](const std::string& key) { return !known(key); });
        }
        std::erase_if(windows, [](const DockWindowRecord& w) { return w.keys.empty(); });
    }

    /// Native windows of their own: read from the file, or the live ones handed in for writing.
    std::vector<DockWindowRecord> windows;

private:
    int regionByName(const std::string& name) const;

    Kind mKind = Kind::Main;
    std::unique_ptr<DockNode> mRoots[kRegions];
    std::vector<std::string> mFloating;
    float mSizes[kRegions] = {};
};

} // namespace Tarn::Studio::IntegrationUI
