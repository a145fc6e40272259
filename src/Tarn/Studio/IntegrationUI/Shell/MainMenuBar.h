#pragma once

#include <functional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * What the main menu bar (RenderMainMenuBar) reaches through the start-up: pieces
 * that live in other parts of the shell, and the documentation host. An unset hook leaves its
 * item out (or, for the Window menu, empty).
 */
struct MainMenuBarHooks {
    /// The Window menu's items of the registered windows.
    std::function<void()> windowMenuItems;
    /// Title > Open Source Software Notice.
    std::function<void()> openSourceNotice;
    /// Sync > Upload Project / Download Project (the download hands back the downloaded path).
    std::function<void()> uploadProject;
    std::function<void(std::function<void(const std::string& path)>)> downloadProject;
    /// File > Export > GeoJSON and 3D Format.
    std::function<void()> exportGeoJSON;
    std::function<void()> export3DFormat;
    /// Help > Documentation pages are this host followed by "/Tessary/Tessary-<locale>.html"
    /// (the environment variable TESSARY_DOCUMENTATION_HOST overrides it).
    std::string documentationHost = "https://docs.tessary.org";

    static MainMenuBarHooks& Get();
};

/// What the menu bar shows and enables in this frame, from the state it reads.
struct MainMenuState {
    bool openRecentEnabled = false; ///< the recent-project list is not empty
    bool uploadEnabled = false;     ///< the current project has a file
    bool undoEnabled = false;
    bool redoEnabled = false;
    bool syncShown = false; ///< the signed-in account may sync
    bool userShown = false; ///< an account is signed in
    bool gridsShown = true; ///< "Hide All Grids" (else "Show All Grids")
    int checkedLocale = -1; ///< the interface-language item with the check mark
};
MainMenuState ComputeMainMenuState();

/// Draws every menu of the main menu bar; between the begin and end of the menu bar.
void RenderMainMenuBar();

/// The documentation page of a locale ("en_US", "ko_KR").
std::string DocumentationAddress(const char* locale);

} // namespace Tarn::Studio::IntegrationUI
