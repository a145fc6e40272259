#pragma once

#include "Tarn/Studio/IntegrationUI/Docking/DockLayoutValues.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockModel.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    std::string label;   ///< when set, the whole title label as it is ("Title###key")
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
 * The editor's docking layer over Dear ImGui 1.86, which has no docking. In the main window
 * (`Get`): fixed regions around the 3-D view (left, right, down, up); the left, right and down
 * regions each hold a tree of dock nodes (DockModel) whose leaves show their panels as tabs of
 * one window. In a window of its own (a layout made with `DockModel::Kind::Window`, one per
 * native window): one tree that fills the window. A panel's tab pulled off its tab bar floats;
 * dropped over a node it docks there (its middle: as a tab; its outer quarter on a side: beside
 * it, the node split), and the place it would take shows while it is dragged. The bars between
 * nodes, and in the main window those between a region and the scene, can be dragged. A tab's
 * context menu offers "Move to New Window". Default nodes have ids from fixed strings
 * ("dock.window.%s$%d@%d"), so a panel the layout file does not place goes to its default node.
 * The layout file keeps the trees (nodes, tab order, shown tabs, split ratios), the region sizes,
 * the floating panels and the native windows of their own with their trees.
 */
class DockLayout {
public:
    static DockLayout& Get();
    explicit DockLayout(DockModel::Kind kind = DockModel::Kind::Main) : mModel(kind) {}
    DockLayout(const DockLayout&) = delete;
    DockLayout& operator=(const DockLayout&) = delete;
    /// A window of its own's layout (one area that fills the window).
    bool isWindow() const { return mModel.kind() == DockModel::Kind::Window; }

    /// Adds a group of `count` window slots to a region; returns the group id.
    unsigned addGroup(int region, int count);
    /// The slot of window `window` of group `group` of a region, or 0.
    unsigned slot(int region, int group, int window) const;
    /// The main dock space and the initial groups (left: two groups of one window, right: one of
    /// one, down: one of two); once.
    void buildInitialLayout();

    void addPanel(DockPanel panel);
    std::vector<DockPanel>& panels() { return mPanels; }
    DockPanel* findPanel(const std::string& key);
    /// Draws every shown panel into the area (screen coordinates of the dock space): in the main
    /// window split into regions of fixed shares, in a window of its own filling it.
    void render(float x, float y, float width, float height);
    /// A region's rectangle in screen coordinates.
    struct Area {
        float x = 0, y = 0, w = 0, h = 0;
        bool horizontal = false; ///< groups side by side (down, up) or stacked (left, right)
        /// Where the region lies while it is empty and a panel is dropped on it (the empty region
        /// itself takes no room); none: its rectangle.
        DockRect whenEmpty;
    };
    /// Draws every shown panel into the given regions (indexed by DockRegion); free panels open
    /// at the top-left of the centre region.
    void render(const Area* areas);
    /// Takes the layout file in and gives every shown panel without a place its default place
    /// (render does this first).
    void settle();
    /// Whether a region holds panels (an empty one gives its room to the scene).
    bool regionHasPanels(int region) const { return mModel.root(region) != nullptr; }
    /// The size (points) the author gave a region by dragging its edge; 0: its default size.
    float regionSize(int region) const { return mModel.size(region); }
    /// Where a panel was drawn in the last render (null: not drawn).
    const DockPlacement* placement(const std::string& key) const;
    /// Sends a panel back to its default node at the next render.
    void redock(const std::string& key);
    /// Puts a panel that has no place in this layout into a dock node at the next render: a leaf
    /// of this layout or a default slot (a panel already placed keeps its place).
    void dockInto(const std::string& key, unsigned id);
    /// What the next Begin of a floating panel takes (size and position in points), and whether
    /// its window (a docked panel: its tab and node) comes to the front and takes the focus.
    struct PanelRequest {
        bool size = false, position = false, focus = false;
        float width = 0, height = 0, x = 0, y = 0;
    };
    void requestPlacement(const std::string& key, const PanelRequest& request);
    /// Takes a panel out of its node and makes it a floating window at a place and size (points);
    /// in a window of its own it stays floating until it is docked again.
    void floatAt(const std::string& key, float x, float y, float width, float height);
    /// Called when "Move to New Window" is chosen in a tab's context menu, with the panel's key
    /// and the rectangle of its node (points); without it the menu offers nothing.
    std::function<void(const std::string& key, const DockRect& area)> onMoveToNewWindow;
    /// The keys of the shown tabs, one per node in layout order.
    std::vector<std::string> shownKeys() const;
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
    /// with the mouse at a point of this window (UI points).
    void showExternalDrop(float x, float y);
    /// The panel dragged in this window is over another native window, where it would land: the
    /// next render shows no landing place here and does not dock it here when it is let go.
    void dropElsewhere() { mElsewhere = true; }
    /// Every panel back to its default node (Window > Reset Layout).
    void resetLayout();
    /// A window of its own's layout from its record in the layout file: its tree, else its keys
    /// as tabs of one node; panels not among the record's keys are left out.
    void restoreWindow(const DockWindowRecord& record);
    /// The tree lines and the keys (in tab order) of a window of its own, for its record.
    void fillRecord(DockWindowRecord& record) const;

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
    /// The main window's dock values, which the frame layout reads and writes every frame
    /// (those of `Get()`'s layout; the other layouts leave theirs alone).
    DockLayoutValues values;

private:
    friend struct DockLayoutSettings;
    int regionOfSlot(unsigned id) const;
    unsigned newLeafId();
    void placeDefault(const DockPanel& panel);
    void applyFileOnce();
    void placeRestored();
    void drawLeaf(DockNode& leaf, const DockRect& r, std::string& tearOff);
    void drawTabMenu(const std::string& key, const DockNode& leaf, const DockRect& r);
    void drawSplitter(const DockModel::SplitterArea& splitter, int index);
    void drawRegionEdges();
    void drawFloating(DockPanel& panel);
    void followDrag();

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
    std::unordered_map<std::string, PanelRequest> mRequests; ///< applied at the next Begin
    std::unordered_map<std::string, unsigned> mDockRequests; ///< placed at the next render
    std::unordered_set<std::string> mFloatKept; ///< floated by a request, not by a drag
    DockRect mRects[DockRegionCount];
    DockRect mDropRects[DockRegionCount]; ///< where drops land (empty regions: whenEmpty)
    int mEdgeDragged = -1;                ///< the region whose edge is dragged
    float mEdgeStartSize = 0, mEdgeStartMouse = 0;
    bool mExternalDrop = false;
    bool mElsewhere = false;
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
