#pragma once

#include "Tarn/Studio/IntegrationUI/Docking/DockModel.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct ImGuiContext;

namespace Tarn::Studio::IntegrationUI {

/// Dock regions; their names are part of every dock identifier.
enum DockRegion : int {
    DockRoot = 0,
    DockLeft,
    DockRight,
    DockDown,
    DockUp,
    DockCenter,
    DockRegionCount
};
const char* DockRegionName(int region);

/// One dock group of a region: its id, its position in the region list and its window slots.
struct DockGroup {
    unsigned id = 0;
    int index = 0;
    std::vector<unsigned> windows;
};

/// A panel of the dock layer.
struct DockPanel {
    std::string key;     ///< "window.message": the panel's identity in the layout file
    std::string icon;    ///< one icon-font glyph (UTF-8)
    std::string title;   ///< localized when drawn
    unsigned target = 0; ///< the dock slot it goes to (0: a free window)
    std::function<void()> content;
    bool shown = true;
    /// A free window with a close button bound to this flag, drawn only while it is set; null:
    /// drawn whenever shown, without a close button.
    bool* open = nullptr;
    /// Runs instead of `content` in the frames in which `open` is clear (it may set it again).
    std::function<void()> whileClosed;
};

/// Where a panel was drawn in the last frame.
struct DockPlacement {
    unsigned slot = 0; ///< the dock node (leaf) holding it; 0: free window
    float x = 0, y = 0, width = 0, height = 0;
    bool selected = false; ///< its tab is the one shown in its slot
};

/**
 * The editor's docking layer over Dear ImGui 1.86, which has no docking: fixed regions around the
 * 3-D view (left, right, down, up). The left, right and down regions each hold a tree of dock
 * nodes (DockModel) whose leaves show their panels as tabs of one window. A panel's tab dragged
 * out of its node floats; dropped over a node it docks there (its middle: as a tab; its outer
 * quarter on a side: beside it, the node split), and the place it would take shows while it is
 * dragged. The splitters between nodes can be dragged. Default nodes have ids from fixed strings
 * ("dock.window.%s$%d@%d"), so a panel the layout file does not place goes to its default node.
 * The layout file keeps the trees (nodes, tab order, shown tabs, split ratios), the floating
 * panels and the native windows of their own.
 */
class DockLayout {
public:
    static DockLayout& Get();

    /// Adds a group of `count` window slots to a region; returns the group id.
    unsigned addGroup(int region, int count);
    /// The slot of window `window` of group `group` of a region, or 0.
    unsigned slot(int region, int group, int window) const;
    /// The main dock space and the initial groups (left: two groups of one window, right: one of
    /// one, down: one of two); once.
    void buildInitialLayout();

    void addPanel(DockPanel panel);
    std::vector<DockPanel>& panels() { return mPanels; }
    /// Draws every shown panel into the area (screen coordinates of the dock space).
    void render(float x, float y, float width, float height);
    /// A region's rectangle in screen coordinates.
    struct Area {
        float x = 0, y = 0, w = 0, h = 0;
        bool horizontal = false; ///< groups side by side (down, up) or stacked (left, right)
    };
    /// Draws every shown panel into the given regions (indexed by DockRegion); free panels open
    /// at the top-left of the centre region.
    void render(const Area* areas);
    /// Where a panel was drawn in the last render (null: not drawn).
    const DockPlacement* placement(const std::string& key) const;
    /// Sends a panel back to its default node at the next render.
    void redock(const std::string& key);
    /// Takes a panel out of the main window's layout (it moved into a native window).
    void detach(const std::string& key);
    /// Takes a panel out of its slot: from the next render it is a window of its own, which
    /// starts moving with the mouse while the button is held (a tab dragged out of its slot does
    /// this; the window migrator then carries it into a native window of its own).
    void undock(const std::string& key, float offsetX, float offsetY);
    /// Docks a panel at a target (a new node id is made for a split); false when it cannot go
    /// there.
    bool dockAt(const std::string& key, const DockTarget& target);
    /// The drop target under a point of the main window (UI points) in the last render's regions.
    DockTarget targetAt(float x, float y);
    /// Shows, in the next render, where a panel dragged from another native window would land
    /// with the mouse at a point of the main window (UI points).
    void showExternalDrop(float x, float y);
    /// Every panel back to its default node (Window > Reset Layout).
    void resetLayout();

    DockModel& model() { return mModel; }
    /// The native windows of their own read from the layout file, handed over once (to the
    /// window migrator, which opens them).
    std::vector<DockWindowRecord> takeRestoredWindows();
    /// The live native windows of their own, asked for when the layout file is written.
    std::function<std::vector<DockWindowRecord>()> windowsProvider;

    /// Registers the layout's section of the ImGui layout file in a context (before the file is
    /// read).
    void registerSettingsHandler(ImGuiContext* context);
    /// Forgets groups, panels and placements (tests).
    void reset();

    std::vector<DockGroup> groups[DockRegionCount];
    unsigned rootId = 0;
    bool initialized = false;

private:
    friend struct DockLayoutSettings;
    int regionOfSlot(unsigned id) const;
    unsigned newLeafId();
    void placeDefault(const DockPanel& panel);
    void applyFileOnce();
    void drawLeaf(DockNode& leaf, const DockRect& r, std::string& tearOff);
    void drawSplitter(const DockModel::SplitterArea& splitter, int index);
    void followDrag(const DockRect* rects);

    std::vector<DockPanel> mPanels;
    DockModel mModel;
    std::string mReadText;    ///< the layout section as read, applied at the first render
    bool mFileApplied = true; ///< no file read waits to be applied
    std::unordered_map<std::string, unsigned> mSlotOfPanel;   ///< from a file of an earlier version
    std::unordered_map<unsigned, std::string> mSelectRequest; ///< applied at the next render
    std::unordered_map<std::string, DockPlacement> mPlacements;
    std::vector<DockWindowRecord> mRestoredWindows;
    std::string mTornOff; ///< the panel that starts moving at the next render
    float mTearOffsetX = 0, mTearOffsetY = 0;
    std::string mDragged; ///< the floating panel moved last frame
    DockRect mRects[DockRegionCount];
    bool mExternalDrop = false;
    float mExternalX = 0, mExternalY = 0;
    unsigned mLeafCounter = 0;
};

/// Adds a group of `count` windows to a region of the layout.
unsigned BuildDockWindowName(DockLayout& layout, int region, int count);

/// Adds the seven built-in panels (Hierarchy, Table, Editable, History, Message, Asset, Street
/// Viewer) to their slots of the initial layout, built when missing; the Message panel draws
/// `message`, the others get their content from their owners.
void AddBuiltInPanels(DockLayout& layout, std::function<void()> message);

/// The title of a panel: icon, two blanks, the localized title, "###" and the key.
std::string DockTitleLabel(const DockPanel& panel);

} // namespace Tarn::Studio::IntegrationUI
