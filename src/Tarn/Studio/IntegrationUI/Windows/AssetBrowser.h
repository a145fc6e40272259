#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "Tarn/Studio/IntegrationUI/Document/AssetDropPosition.h"

struct ImGuiTextFilter;

namespace Tarn::Studio::IntegrationUI {

class Asset;
class AssetDictionary;
class Project;
struct AssetDictionaryEntry;

/**
 * The Asset window: the project's assets as a grid grouped by asset kind (list mode, also
 * whenever the filter has terms), or as columns over the project's asset folder (browser mode)
 * with one column per folder of the current path. Assets are selected by click (Shift
 * toggles), dragged into the views ("asset.deploy") and turned into items from their context
 * menu; plain files and folders are imported from theirs.
 *
 * One instance for the process, created on the first visible frame. Main thread only.
 */
class AssetBrowser {
public:
    static constexpr int kModeList = 0;
    static constexpr int kModeBrowser = 1;

    AssetBrowser();
    ~AssetBrowser();
    AssetBrowser(const AssetBrowser&) = delete;
    AssetBrowser& operator=(const AssetBrowser&) = delete;

    static AssetBrowser& Instance();

    /// Binds the project: its dictionary, and a rebuild of the list at the next frame.
    void adopt(Project* newProject);
    void render();
    /// The filter and the two mode buttons; rebuilds the list when due. Whether the filter has
    /// terms.
    bool renderHeader();
    /// The group of consecutive assets of one kind from `index` (advanced past it) in a table
    /// of `columns` columns; false when nothing was left.
    bool renderKindGroup(std::size_t& index, int columns);
    /// One browser column listing the folder; true when a folder was clicked.
    bool renderColumn(const std::filesystem::path& folder,
                      const std::vector<AssetDictionaryEntry>& entries, int depth, int lastDepth);
    void renderEntryContextMenu(const AssetDictionaryEntry& entry,
                                const std::filesystem::path& fullPath);
    /// Sets the filter text (as typed) and rebuilds the list.
    void setFilter(const char* text);
    /// The assets passing the filter (all without terms), ordered by kind.
    void rebuildList();

    /// The grid's column count for a width: width / 200 rounded, at least 1.
    static int ListColumnCount(float width);

    Project* project = nullptr;            // not owned
    AssetDictionary* dictionary = nullptr; // the project's
    bool refresh = true;
    std::vector<Asset*> assets; // not owned
    std::unique_ptr<ImGuiTextFilter> filter;
    int mode = kModeList;
    int scrollCountdown = 0;
};

/// The content of the window "Asset" (key "window.asset") over the current project.
void RenderAssetWindow();

/// An asset's cell: its kind icon and name as a button that is a drag source of
/// "asset.deploy"; true when clicked. Its right-click menu is RenderAssetContextMenu.
bool AssetDeployBadge(Asset* asset);

/**
 * The context menu of an asset: an unselected asset is selected alone first; while only assets
 * are selected, "Export" makes items from them in the current layer and "Export To" (one kind
 * selected) in a chosen layer of the current stage that takes that kind.
 */
void RenderAssetContextMenu(Asset* asset);

/**
 * The drop of a dragged asset onto the views, once per frame after the windows: only in
 * navigation mode while an "asset.deploy" payload exists, an invisible window over the dock
 * space's central rectangle {min x, min y, max x, max y} (UI points) takes the drop. While
 * hovering, the views give the layer and position; on delivery an item of the asset is made in
 * that layer and selected alone, and a model goes to the drop position at height 0. The result
 * is zeroed when nothing is dragged.
 */
AssetDrop AssetDropTarget(const std::array<float, 4>& dockRect,
                          std::span<const AssetDropView> views);

} // namespace Tarn::Studio::IntegrationUI
