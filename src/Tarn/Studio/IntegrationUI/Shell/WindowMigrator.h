#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tarn {
class Context;
namespace UI {
class ScreenUI;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * The registered editor panels and the UI screens (hosts) they are drawn in. A panel whose host
 * is none is closed; the Window menu opens and closes panels. In the main window the panels are
 * drawn as tabs of their dock slots (DockLayout).
 *
 * Moving a panel into a native window of its own by dragging it out is not offered: the dock
 * layer keeps panels in their regions. Main thread only.
 */
class WindowMigrator {
public:
    using RenderFunction = std::function<void(UI::ScreenUI*, void*)>;
    using DockIdProvider = std::function<int()>;
    using OpenHook = std::function<bool(bool*)>;

    struct MigrationData {
        std::string name;            ///< menu text; the label when empty
        UI::ScreenUI* host = nullptr; ///< none: closed
        std::string label;           ///< "icon  Title###key"
        std::uint32_t id = 0;        ///< ImGui hash of the label
        RenderFunction render;
        void* userData = nullptr;
        DockIdProvider dockIdProvider;
        OpenHook openHook;
        int dockRequest = -1;
    };

    static WindowMigrator& Instance();

    void init(Context* context);
    bool isInitialized() const { return mInitialized; }
    void addHost(UI::ScreenUI* host);
    void setUiScale(float scale) { mUiScale = scale; }
    float uiScale() const { return mUiScale; }

    /// A new panel hosted by the main UI screen.
    MigrationData& add(RenderFunction render, const std::string& label, DockIdProvider dockIdProvider,
                       OpenHook openHook, UI::ScreenUI* host);
    /// Draws the panels hosted by the UI screen being drawn (the main one: as dock tabs).
    void render(UI::ScreenUI* host);
    /// The check items of the Window menu, one per panel in registration order.
    void renderMenuItems();
    /// Reopens a panel in the main window at its default dock place.
    void applyTarget(MigrationData& panel);

    const std::vector<MigrationData*>& panels() const { return mPanels; }
    /// Whether the panel is shown: hosted, and its open hook (when any) agrees.
    static bool IsShown(const MigrationData& panel);

private:
    WindowMigrator() = default;
    Context* mContext = nullptr;
    std::vector<MigrationData*> mPanels; // owned for the whole run
    std::vector<UI::ScreenUI*> mHosts;
    float mUiScale = 1.0f;
    bool mInitialized = false;
    bool mFirstRender = true;
};

/// The main UI screen of the global context as a ScreenUI (null before start-up).
UI::ScreenUI* MainUiScreen();

} // namespace Tarn::Studio::IntegrationUI
