#pragma once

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
    unsigned slot = 0; ///< 0: free window
    float x = 0, y = 0, width = 0, height = 0;
    bool selected = false; ///< its tab is the one shown in its slot
};

/**
 * The editor's docking layer over Dear ImGui 1.86, which has no docking: fixed regions around the
 * 3-D view (left, right, down, up), each with groups of window slots; the panels of one slot are
 * tabs of one window. Slot ids come from fixed strings ("dock.window.%s$%d@%d"), so the layout
 * file keeps each panel's slot and each slot's selected tab across runs and languages.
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
    /// Puts a panel back into the slot it was made for.
    void redock(const std::string& key);
    /// Takes a panel out of its slot: from the next render it is a window of its own, which
    /// starts moving with the mouse while the button is held (a tab dragged out of its slot does
    /// this; the window migrator then carries it into a native window of its own).
    void undock(const std::string& key, float offsetX, float offsetY);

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
    std::vector<DockPanel> mPanels;
    std::unordered_map<std::string, unsigned> mSlotOfPanel;    ///< read from / written to the file
    std::unordered_map<unsigned, std::string> mSelectedInSlot; ///< the tab shown per slot
    std::unordered_map<unsigned, std::string> mSelectRequest;  ///< applied at the next render
    std::unordered_map<std::string, DockPlacement> mPlacements;
    std::string mTornOff; ///< the panel that starts moving at the next render
    float mTearOffsetX = 0, mTearOffsetY = 0;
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
