#pragma once

#include "Tarn/Studio/IntegrationUI/Docking/DockModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;

namespace Tarn {
class Context;
class Window;
class WindowNode;
namespace UI {
class ScreenUI;
}
namespace Studio {
class Subwindow;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class DockLayout;

/**
 * The registered editor panels and the UI screens (hosts) they are drawn in. A panel whose host
 * is none is closed; the Window menu opens and closes panels. Every host has a dock layout of
 * its own (DockLayout): in the main window the regions around the scene, in a temporary window
 * one that fills it; panels are tabs of its nodes.
 *
 * Panels move between native windows: a panel dragged more than 15 screen units beyond the edge
 * of its window, or sent there with its tab's "Move to New Window", goes into a temporary window
 * of its own (a Subwindow with a UI screen, titled after the panels it shows). A dragged one
 * follows the mouse until the button is released and then stays as an ordinary, decorated and
 * resizable window that takes further panels. A panel dragged over another host (a temporary
 * window lies above the main window) shows there where it would dock, and docks there when it is
 * let go. Closing a temporary window closes its panels; the Window menu reopens them in the main
 * window. Temporary windows come from a pool (16, doubled when empty, most recently returned
 * first) and keep their native window for the next use. Every change of native windows or Dear
 * ImGui contexts runs at the end of the frame. Main thread only.
 */
class WindowMigrator {
public:
    using RenderFunction = std::function<void(UI::ScreenUI*, void*)>;
    using DockIdProvider = std::function<int()>;
    using OpenHook = std::function<bool(bool*)>;

    /// The kinds of a size or position request.
    enum Request : int { NoRequest = 0, Absolute = 1, Scale = 2, FromMouse = 3 };

    struct MigrationData {
        std::string name;             ///< menu text; the label when empty
        UI::ScreenUI* host = nullptr; ///< none: closed
        std::string label;            ///< "icon  Title###key"
        std::uint32_t id = 0;         ///< ImGui hash of the label
        RenderFunction render;
        void* userData = nullptr;
        DockIdProvider dockIdProvider;
        OpenHook openHook;
        /// Placement requests for the panel's next frame in its host: a size (absolute points, or
        /// factors of the current size), a position (absolute, factors of the current one, or
        /// from the mouse), the focus and a dock node (-1 none). `force`: a request overwrites
        /// one still pending. `keepOwnPlacement`: a docked panel leaves its node for the asked
        /// size and place instead of keeping its node's.
        bool force = false;
        int sizeRequest = NoRequest;
        float requestWidth = 0, requestHeight = 0;
        int positionRequest = NoRequest;
        float requestX = 0, requestY = 0;
        bool focusRequest = false;
        int dockRequest = -1;
        bool keepOwnPlacement = false;

        /// The window key: the label's text after "###".
        std::string key() const;
        /// Asks for a size (kept when one is pending, unless `force`).
        void requestSize(int kind, float width, float height);
        /// Asks for a position (kept when one is pending, unless `force`).
        void requestPosition(int kind, float x, float y);
        bool placementPending() const;
        /**
         * Turns the requests into the panel's next placement in a host's dock layout, and clears
         * them. A docked panel keeps its node's size and place (its node fills its part of the
         * window and follows the window's size); a floating one, or a docked one that keeps its
         * own placement, takes the asked size and position (a scale request from where it was
         * drawn last). The focus brings its window (its tab) to the front; a dock request puts a
         * panel without a place into that node.
         */
        void applyPendingPlacement(DockLayout& layout);
    };

    /// A native window of the pool: its subwindow, its UI screen and window node, its dock
    /// layout, the panel it was made for.
    struct TemporaryWindow {
        std::unique_ptr<Subwindow> subwindow;
        UI::ScreenUI* screen = nullptr; ///< owned by its window node
        int nodeId = -1;
        std::unique_ptr<DockLayout> dock;
        MigrationData* firstPanel = nullptr;
        bool needsNativeWindow = true;
        bool active = false;
        bool settled = false;        ///< decorated and a host (no longer following the mouse)
        float previousScale = -1.0f; ///< content scale at the last resize (-1: none yet)
        TemporaryWindow();
        ~TemporaryWindow();
    };

    /// Migration states: 0 idle, 1 following a panel drag inside its window, 2 moving into
    /// another host, 3 making a temporary window, 4 the temporary window follows the mouse, 5
    /// dropping into a host.
    enum State : int {
        Idle = 0,
        Following = 1,
        MoveToHost = 2,
        MakeTemporary = 3,
        NativeDrag = 4,
        DropIntoHost = 5
    };

    /// What the state machine sees in one frame.
    struct Observation {
        bool dragOver = false;             ///< the drag ended (button up / no moving window)
        bool panelMoving = false;          ///< Dear ImGui moves one of this host's panels (state 0)
        bool onlyPanelOfTemporary = false; ///< the host is a temporary window with just that panel
        bool beyondMargin = false;         ///< the mouse is over 15 units beyond the host's window
        bool hostUnderMouse = false;       ///< another host's UI lies under the mouse
    };
    /// The next state for an observation; state 3 is left to the caller (it goes to 4 once the
    /// window is made).
    static int Advance(int state, const Observation& seen);
    /// Whether a mouse position relative to a window (screen units) lies more than 15 units
    /// beyond its w x h area.
    static bool IsBeyondMargin(int x, int y, int w, int h);

    static WindowMigrator& Instance();

    void init(Context* context);
    bool isInitialized() const { return mInitialized; }
    void addHost(UI::ScreenUI* host);
    void removeHost(UI::ScreenUI* host);
    bool isHost(const UI::ScreenUI* host) const;
    void setUiScale(float scale) { mUiScale = scale; }
    float uiScale() const { return mUiScale; }

    /// A new panel hosted by the main UI screen.
    MigrationData& add(RenderFunction render, const std::string& label,
                       DockIdProvider dockIdProvider, OpenHook openHook, UI::ScreenUI* host);
    /// Draws the panels hosted by the UI screen being drawn (the main one: as dock tabs), then
    /// runs the state machine for that host.
    void render(UI::ScreenUI* host);
    /// The check items of the Window menu, one per panel in registration order.
    void renderMenuItems();
    /// Reopens a panel in the main window at its default dock place.
    void applyTarget(MigrationData& panel);
    /// Moves a panel into the main window, docked at the node under a point of it (UI points),
    /// or at its default place when none is there.
    void dockInMain(MigrationData& panel, float x, float y);
    /// Moves a panel into a host, docked at the node under a point of its window (UI points),
    /// or at its default place there.
    void dockIn(MigrationData& panel, UI::ScreenUI* host, float x, float y);
    /// The dock layout of a host: the main window's for the main UI screen, a temporary
    /// window's own; null for anything else.
    DockLayout* layoutOf(const UI::ScreenUI* host) const;
    /// The panel registered with a window key, or null.
    MigrationData* findPanel(const std::string& key) const;
    /// "Move to New Window": at the end of the frame the panel gets a temporary window of its own
    /// over the place it shows now (a rectangle of its host, UI points).
    void requestNewWindow(const std::string& key, UI::ScreenUI* host, const DockRect& area);
    /// The title of a temporary window: the names of the panels it shows.
    std::string titleOf(const TemporaryWindow& window) const;
    /// The temporary windows that hold panels: place, size and panels (for the layout file).
    std::vector<DockWindowRecord> windowRecords() const;
    /// Opens a temporary window for each record, at the end of the frame, with its panels that
    /// still exist and are open; a window that cannot be made sends its panels to their
    /// default places.
    void restoreWindows(std::vector<DockWindowRecord> records);
    /// Every temporary window closed, every panel back at its default place in the main window.
    void resetLayout();
    /// Window > Reset Layout: `resetLayout` at the end of the frame.
    void requestResetLayout();

    /// Moves a panel into a temporary window at (x, y) of the desktop with the given size
    /// (screen units); the window is ready at once. Null when no native window can be made.
    TemporaryWindow* moveToNewWindow(MigrationData& panel, int x, int y, int width, int height);
    /// Moves a panel into another host; into the main window it goes back to its dock slot. A
    /// temporary window left empty is given back to the pool.
    void moveToHost(MigrationData& panel, UI::ScreenUI* host);
    /// Temporary windows closed by their close button are given back, their panels closed.
    void collectClosedWindows();

    const std::vector<MigrationData*>& panels() const { return mPanels; }
    /// Whether the panel is shown: hosted, and its open hook (when any) agrees.
    static bool IsShown(const MigrationData& panel);
    /// The temporary window whose UI screen is the host (null for the main window).
    TemporaryWindow* temporaryOf(const UI::ScreenUI* host) const;
    int state() const { return mState; }
    /// Elements of the pool (all made so far) and how many are taken.
    std::size_t poolSize() const { return mPool.size(); }
    std::size_t activeCount() const;
    /// Takes a pool element (doubling the pool when none is free) and gives it back.
    TemporaryWindow* acquire();
    void release(TemporaryWindow* window);
    /// Gives back every temporary window and destroys their native windows (end of a run).
    void shutdown();
    /**
     * Keeps the main window's prompts and modal boxes in sight (each frame of the main window,
     * after its modal layer): the temporary windows lie over the main window, and a box drawn
     * in its middle would open under them, out of reach. While one shows, the main window is
     * raised above them (and takes the keyboard); once it is gone, they are raised over the main
     * window again.
     */
    void keepModalsOnTop(UI::ScreenUI* mainHost, bool modalShown);

private:
    WindowMigrator() = default;
    void migrate(UI::ScreenUI* host);
    // The steps of one frame of a panel drag, in the order migrate runs them.
    bool pickUpMovingPanel(UI::ScreenUI* host, const ImGuiContext& imgui);
    UI::ScreenUI* observe(UI::ScreenUI* host, const ImGuiContext& imgui, Observation& seen) const;
    void keepDragOffset(const ImGuiContext& imgui);
    bool dropOverHost(UI::ScreenUI* host, UI::ScreenUI* target, const Observation& seen);
    void renderTemporary(TemporaryWindow& window, UI::ScreenUI* host);
    void syncPanels(DockLayout& dock, UI::ScreenUI* host);
    void resizeTemporary(TemporaryWindow& window, WindowNode& node);
    void advanceDrag(UI::ScreenUI* host, UI::ScreenUI* target, const Observation& seen,
                     const ImGuiContext& imgui);
    void makeTemporaryWindow(MigrationData* panel, UI::ScreenUI* host, const ImGuiContext& imgui);
    void followInTemporaryWindow(MigrationData* panel, UI::ScreenUI* host);
    bool openNativeWindow(TemporaryWindow& window, int x, int y, int width, int height,
                          const std::string& title);
    void settle(TemporaryWindow& window);
    void closePanelsOf(TemporaryWindow& window);
    UI::ScreenUI* hostUnderMouse(const Tarn::Window* except, bool temporaryOnly = false) const;
    void startNativeDrag(float offsetX, float offsetY);
    void stopNativeDrag();
    int panelCount(const UI::ScreenUI* host) const;

    Context* mContext = nullptr;
    std::vector<MigrationData*> mPanels; // made once, kept until the process ends
    std::vector<UI::ScreenUI*> mHosts;
    std::vector<std::unique_ptr<TemporaryWindow>> mPool;
    std::vector<TemporaryWindow*> mFree; // most recently returned last
    float mUiScale = 1.0f;
    bool mInitialized = false;
    bool mFirstRender = true;

    int mState = Idle;
    MigrationData* mDragged = nullptr;
    TemporaryWindow* mCurrent = nullptr;      // the temporary window following the mouse
    float mDragOffsetX = 0, mDragOffsetY = 0; // moving window position - mouse (UI units)
    float mDragWidth = 0, mDragHeight = 0;    // the moving window's size (UI units)
    bool mNativeDrag = false;
    int mReleasedFrames = 0;
    std::uint32_t mGeneration = 0; // invalidates runnables of an ended drag
    bool mMainRaisedForModal = false;
    std::size_t mWindowsUnderModal = 0; // temporary windows shown when the main window was raised
    // "Move to New Window" chosen in this frame: the panel's key, its host and its area there.
    struct NewWindowRequest {
        std::string key;
        UI::ScreenUI* host = nullptr;
        DockRect area;
    };
    std::vector<NewWindowRequest> mNewWindows;
    void openRequestedWindows();
    // Windows of the layout file waiting to be opened at the end of the frame, with their panels.
    std::vector<std::pair<DockWindowRecord, std::vector<MigrationData*>>> mPendingWindows;
};

/// The main UI screen of the global context as a ScreenUI (null before start-up).
UI::ScreenUI* MainUiScreen();

} // namespace Tarn::Studio::IntegrationUI
