/*
 * Draws the asset panel of the current project with ImGui and handles what starts there: selecting
 * assets, importing files, turning assets into items and dragging them into a view. Each frame
 * RenderAssetWindow hands the current project to the one browser and then draws it; the header
 * brings the sorted, filtered list up to date before either the grid of kind groups or the folder
 * columns are drawn from it. Both layouts share the selection, the context menu and the
 * "asset.deploy" drag, whose payload is a bare Asset pointer. AssetDropTarget picks that payload
 * up on the other side. All drawing functions need a running ImGui frame.
 */
#include "Tarn/Studio/IntegrationUI/Windows/AssetBrowser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Command/AssetEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxCopyAssets.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetDictionary.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/Widgets/FilterField.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// The kind's entry in the type registry doubles as its icon text, while the title comes from a
// separate name table and is localized.
const char* KindIcon(std::int32_t kind) { return KindName(AssetTypeRegistry(), kind); }
const char* KindTitle(std::int32_t kind) { return Localize(KindName(AssetTypeNames(), kind)); }

// Either bit is enough: the file is missing, or it was there but could not be loaded.
bool Broken(const Asset* asset) {
    return (asset->state & (Statable::kAssetMissing | Statable::kAssetLoadFailed)) != 0;
}

// With Shift held the asset is toggled in the selection, which lets several be gathered; a plain
// click goes to Select.
void ClickSelect(Asset* asset) {
    Selection* selection = DocumentContext::Instance().GetSelection();
    if (selection == nullptr) return;
    if (ImGui::GetIO().KeyShift) selection->Toggle(asset);
    else selection->Select(asset);
}

// Must directly follow the widget that is to be dragged, because ImGui ties a drag source to the
// last item drawn.
void DeploySource(Asset* asset) {
    if (!ImGui::BeginDragDropSource()) return;
    // ImGui copies the bytes given here, which are the pointer itself and not the asset. The asset
    // may be gone by the time of the drop, so a receiver has to check that it is alive.
    ImGui::SetDragDropPayload("asset.deploy", &asset, sizeof(asset));
    ImGui::Text("%s %s", KindIcon(asset->assetType), asset->displayName());
    ImGui::EndDragDropSource();
}

// A folder lies on the current path when the current folder is it or lies below it.
bool OnCurrentPath(const std::filesystem::path& folder, const std::filesystem::path& current) {
    // Compares whole path components, not characters. With the current folder "/data/ab", the
    // folder "/data" matches but "/data/a" does not, since "a" differs from "ab". A folder deeper
    // than the current one fails when the current path runs out first.
    auto f = folder.begin();
    auto c = current.begin();
    for (; f != folder.end(); ++f, ++c) {
        if (c == current.end() || *f != *c) return false;
    }
    return true;
}

} // namespace

AssetBrowser::AssetBrowser() : filter(std::make_unique<ImGuiTextFilter>()) {}
// Defaulted here, where imgui.h is included, because destroying the unique_ptr needs the complete
// ImGuiTextFilter.
AssetBrowser::~AssetBrowser() = default;

AssetBrowser& AssetBrowser::Instance() {
    static AssetBrowser* browser = new AssetBrowser(); // lives until the process ends
    return *browser;
}

// Aims at columns about 200 wide: 500 gives 2.5, which rounds to 3, and 299 gives 1. A width of 80
// would round to 0, so the result is held at 1, the least a table can have.
int AssetBrowser::ListColumnCount(float width) {
    return std::max(1, static_cast<int>(std::lround(width / 200.0f)));
}

// Cheap to call every frame, since the same project returns at once. A new one only sets the
// refresh flag; the list keeps the former project's pointers until renderHeader rebuilds it, so
// nothing may read the list in between.
void AssetBrowser::adopt(Project* newProject) {
    if (newProject == project) return;
    project = newProject;
    dictionary = project != nullptr ? &project->assetDictionary : nullptr;
    refresh = true;
}

// Builds the list afresh from the project; without a project it stays empty. Null and dead entries
// are left out, so the drawing code can use each pointer without a check.
void AssetBrowser::rebuildList() {
    assets.clear();
    if (project == nullptr) return;
    for (Asset* asset : project->assets) {
        if (asset == nullptr || !ReferenceInfo::IsAlive(asset)) continue;
        if (!filter->IsActive() || filter->PassFilter(asset->displayName()))
            assets.push_back(asset);
    }
    // By kind; within a kind by name, so the grid does not reshuffle between rebuilds.
    std::stable_sort(assets.begin(), assets.end(), [](const Asset* a, const Asset* b) {
        // The kind has to be the first criterion: renderKindGroup takes a run of neighbours with
        // equal kind as one group, and a kind split into two runs would get two headers with the
        // same ID.
        if (a->assetType != b->assetType) return a->assetType < b->assetType;
        return std::strcmp(a->displayName(), b->displayName()) < 0;
    });
}

// Rebuilds at once, so the list already matches the new text when this returns.
void AssetBrowser::setFilter(const char* text) {
    SetFilterText(*filter, text);
    rebuildList();
}

bool AssetBrowser::renderHeader() {
    // Without a filter, a length different from the project's shows that assets were added or
    // removed. With a filter the lengths differ anyway, so the comparison would say nothing and is
    // left out.
    bool due = refresh || (!filter->IsActive() && project != nullptr &&
                           assets.size() != project->assets.size());
    refresh = false;
    const float square = ImGui::GetFrameHeight();
    // Twice the square is the width of the two mode buttons that follow; the item spacing is set
    // to zero for them so that they take up exactly that much.
    if (DrawFilterField(*filter, 2.0f * square)) due = true;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    ImGui::SameLine();
    char label[48];
    // ImGui derives the ID only from the part starting at "###", so the icon or a translated text
    // in front can change without the widget losing its state.
    std::snprintf(label, sizeof label, "%s###button.mode.list", kIconList);
    if (ImGui::Selectable(label, mode == kModeList, 0, ImVec2(square, square))) mode = kModeList;
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s###button.mode.browser", kIconTable);
    if (ImGui::Selectable(label, mode == kModeBrowser, 0, ImVec2(square, square)))
        mode = kModeBrowser;
    ImGui::PopStyleVar();
    // Done before returning, so the caller draws this frame from the new list.
    if (due) rebuildList();
    return filter->IsActive();
}

// Draws the group that starts at index and moves index past it; false means that no group is left.
// For the kinds 1, 1, 4 the calls move index from 0 to 2 and from 2 to 3, and the third call
// returns false.
bool AssetBrowser::renderKindGroup(std::size_t& index, int columns) {
    if (index >= assets.size()) return false;
    const std::int32_t kind = assets[index]->assetType;
    std::size_t end = index;
    while (end < assets.size() && assets[end]->assetType == kind) ++end;
    char header[160];
    // The kind is part of the ID but the count is not, so a group stays open or closed while
    // assets come and go.
    std::snprintf(header, sizeof header, "%s   %s (%d)###assets.group.%d", KindIcon(kind),
                  KindTitle(kind), static_cast<int>(end - index), kind);
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
        char table[32];
        std::snprintf(table, sizeof table, "##assets.%d", kind);
        ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
        if (ImGui::BeginTable(table, columns, ImGuiTableFlags_NoSavedSettings)) {
            for (std::size_t i = index; i < end; ++i) {
                ImGui::TableNextColumn();
                Asset* asset = assets[i];
                // Every badge has the same ID, "###badge", so the asset's address has to tell them
                // apart.
                ImGui::PushID(asset);
                if (AssetDeployBadge(asset)) ClickSelect(asset);
                // Belongs to the last item, so it must come after the badge.
                if (ImGui::BeginPopupContextItem("##asset.context")) {
                    RenderAssetContextMenu(asset);
                    ImGui::EndPopup();
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    // Moved on even when the header is collapsed or the table is not drawn; otherwise the loop in
    // render would never end.
    index = end;
    return true;
}

// Draws one folder as a column and returns whether a folder in it was clicked. Section headers are
// made on the way, whenever an entry starts a new section, so the entries have to arrive grouped:
// assets of one kind scattered among others would repeat their header.
bool AssetBrowser::renderColumn(const std::filesystem::path& folder,
                                const std::vector<AssetDictionaryEntry>& entries, int depth,
                                int lastDepth) {
    bool folderClicked = false;
    if (depth > 0) ImGui::SameLine();
    char child[48];
    std::snprintf(child, sizeof child, "##asset.browser.column.%d", depth);
    ImGui::BeginChild(child, ImVec2(depth == lastDepth ? 400.0f : 200.0f, 0.0f), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    // Holds the state of the latest header and applies to the entries after it until the next
    // header replaces it.
    bool open = true;
    bool folderHeader = false;
    bool fileHeader = false;
    std::int32_t lastKind = -1;
    for (const AssetDictionaryEntry& entry : entries) {
        ImGui::PushID(&entry);
        const bool isAsset = entry.asset != nullptr;
        // Stays empty when the entry continues the current section, which is how the code below
        // knows that no header is due.
        char header[128] = {};
        if (entry.isFolder && !folderHeader) {
            folderHeader = true;
            std::snprintf(header, sizeof header, "%s  %s###folders", kIconFolder,
                          Localize("Folder"));
        } else if (isAsset && entry.asset->assetType != lastKind) {
            lastKind = entry.asset->assetType;
            std::snprintf(header, sizeof header, "%s  %s###kind.%d", KindIcon(lastKind),
                          KindTitle(lastKind), lastKind);
        } else if (!entry.isFolder && !isAsset && !fileHeader) {
            fileHeader = true;
            std::snprintf(header, sizeof header, "%s  %s###files", kIconFile, Localize("File"));
        }
        if (header[0] != '\0') {
            // The header is drawn outside the entry's ID. Its open state then depends on its own
            // name alone and survives when another entry becomes the first of the section.
            ImGui::PopID();
            open = ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen);
            ImGui::PushID(&entry);
        }
        // Skips the entry but goes on with the loop, because a later entry may start a section
        // that is open.
        if (!open) {
            ImGui::PopID();
            continue;
        }
        const std::filesystem::path fullPath = folder / entry.name;
        const bool onPath = entry.isFolder && dictionary != nullptr &&
                            OnCurrentPath(fullPath, dictionary->current);
        const bool selected =
                onPath || (isAsset && (entry.asset->state & Statable::kSelected) != 0);
        ImGui::PushStyleColor(ImGuiCol_Header, IM_COL32(255, 255, 255, 26));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, IM_COL32(255, 255, 255, 38));
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, IM_COL32(255, 255, 255, 51));
        // The row is an unlabelled selectable drawn first; icon and name are laid over it
        // afterwards, so the full width reacts to the mouse.
        if (ImGui::Selectable("##selectable", selected,
                              ImGuiSelectableFlags_SpanAllColumns |
                                      ImGuiSelectableFlags_AllowItemOverlap)) {
            if (entry.isFolder && dictionary != nullptr) {
                // A click on a folder that is already open closes it by going to its parent. With
                // "/p/a/b" current, clicking "a" makes "/p" current, while clicking its neighbour
                // "c" makes "/p/c" current.
                dictionary->SetCurrent(onPath ? fullPath.parent_path() : fullPath);
                folderClicked = true;
            } else if (isAsset) {
                ClickSelect(entry.asset);
            }
        }
        ImGui::PopStyleColor(3);
        if (isAsset) DeploySource(entry.asset);
        if (ImGui::BeginPopupContextItem("##entry.context")) {
            const int vars = ImGuiEx::PushCompactSpacing(ImGui::GetStyle().ItemSpacing.x);
            renderEntryContextMenu(entry, fullPath);
            ImGuiEx::PopStyleVars(vars);
            ImGui::EndPopup();
        }
        ImGui::SameLine(ImGui::GetFrameHeight());
        // The warning comes first, so a broken asset shows it in place of its kind icon.
        if (isAsset && Broken(entry.asset))
            ImGui::TextColored(ImVec4(1, 1, 0, 1), "%s", kIconWarning);
        else if (entry.isFolder) ImGui::TextUnformatted(onPath ? kIconFolderOpen : kIconFolder);
        else if (isAsset) ImGui::TextUnformatted(KindIcon(entry.asset->assetType));
        else ImGui::TextDisabled("%s", kIconFile);
        ImGui::SameLine();
        const std::string name = entry.name.filename().string();
        // Dimmed names mark files that are not assets of the project.
        if (!entry.isFolder && !isAsset) ImGui::TextDisabled("%s", name.c_str());
        else ImGui::TextUnformatted(name.c_str());
        ImGui::PopID();
    }
    // ImGui wants EndChild whatever BeginChild returned, so the result is not tested above.
    ImGui::EndChild();
    return folderClicked;
}

// Must be called inside an open popup. An asset gets the same menu as in the grid; folders and
// plain files offer an import instead.
void AssetBrowser::renderEntryContextMenu(const AssetDictionaryEntry& entry,
                                          const std::filesystem::path& fullPath) {
    char label[128];
    if (entry.asset != nullptr) {
        RenderAssetContextMenu(entry.asset);
    } else if (entry.isFolder) {
        std::snprintf(label, sizeof label, "%s  %s###import.asset.folder", kIconImportFolder,
                      Localize("Import Asset Folder"));
        if (ImGui::MenuItem(label)) {
            ImportAssetsOfferingCopy(CollectAssetFolderFiles(fullPath.string()),
                                     AddAssetFilesToCurrentProject, fullPath);
        }
    } else {
        std::snprintf(label, sizeof label, "%s  %s###import.asset.file", kIconImportFile,
                      Localize("Import Asset"));
        if (ImGui::MenuItem(label)) {
            ImportAssetsOfferingCopy({fullPath}, AddAssetFilesToCurrentProject);
        }
    }
}

void AssetBrowser::render() {
    // An active filter overrides the chosen mode, since only the flat list is filtered; the folder
    // columns don't look at the filter.
    const bool filtered = renderHeader();
    if (filtered || mode == kModeList) {
        if (ImGui::BeginChild("##asset.table")) {
            const int columns = ListColumnCount(ImGui::GetWindowWidth());
            std::size_t index = 0;
            while (renderKindGroup(index, columns)) {
            }
        }
        ImGui::EndChild();
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    if (ImGui::BeginChild("##asset.browser", ImVec2(0, 0), false,
                          ImGuiWindowFlags_AlwaysHorizontalScrollbar) &&
        dictionary != nullptr && project != nullptr) {
        dictionary->Rebuild(project);
        // The root is the first column, and each step down to the current folder adds one. Root
        // "/p" with current "/p/a/b" gives the relative path "a/b" and the columns "/p", "/p/a"
        // and "/p/a/b".
        std::vector<std::filesystem::path> folders{dictionary->root};
        if (!dictionary->root.empty()) {
            const std::filesystem::path relative =
                    dictionary->current.lexically_relative(dictionary->root);
            std::filesystem::path walk = dictionary->root;
            for (const auto& part : relative) {
                // A current folder equal to the root yields ".", and one outside it may start with
                // ".."; both leave the root as the only column.
                if (part.empty() || part == "." || part == "..") break;
                walk /= part;
                folders.push_back(walk);
            }
        }
        const int lastDepth = static_cast<int>(folders.size()) - 1;
        bool clicked = false;
        for (int depth = 0; depth <= lastDepth; ++depth) {
            const auto& folder = folders[static_cast<std::size_t>(depth)];
            if (folder.empty()) break;
            // The column is drawn on the left of the ||, so it appears even when an earlier one
            // was clicked. With the operands swapped, a click would suppress the remaining columns
            // for that frame.
            clicked = renderColumn(folder, dictionary->Scan(folder, false), depth, lastDepth) ||
                      clicked;
        }
        // The column for a clicked folder does not exist before the next frame. The count goes
        // from 2 to 1 now and from 1 to 0 in the next frame, which then scrolls to the right end
        // with the new column in place.
        if (clicked) scrollCountdown = 2;
        if (scrollCountdown > 0 && --scrollCountdown == 0) ImGui::SetScrollHereX(1.0f);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

// Draws the asset as a button across the cell that can also be dragged. The click is only
// reported; selecting is left to the caller.
bool AssetDeployBadge(Asset* asset) {
    char label[160];
    std::snprintf(label, sizeof label, "%s %s###badge",
                  Broken(asset) ? kIconWarning : KindIcon(asset->assetType), asset->displayName());
    // Kept in a local so that the push and the pop of the colour rest on the same answer.
    const bool selected = (asset->state & Statable::kSelected) != 0;
    if (selected)
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    const bool clicked = ImGui::Button(label, ImVec2(-1.0f, 0.0f));
    if (selected) ImGui::PopStyleColor();
    DeploySource(asset);
    return clicked;
}

void RenderAssetContextMenu(Asset* asset) {
    Selection* selection = DocumentContext::Instance().GetSelection();
    if (asset == nullptr || selection == nullptr) return;
    // A right click on an unselected asset selects it first, so the commands act on what was
    // clicked. An asset already in the selection leaves a multiple selection as it is.
    if ((asset->state & Statable::kSelected) == 0) selection->Select(asset);
    const std::uint32_t assetBit = TypeRegistry::Instance().TypeBitOf("Asset");
    // The mask must be exactly the asset bit: once something other than assets is selected too,
    // the menu stays empty.
    if (selection->kindMask != assetBit) return;
    Project* project = asset->GetOwner();
    const std::size_t kinds = CountSelectedAssetKinds(project);
    char label[128];
    std::snprintf(label, sizeof label, "%s  %s###export", kIconExport, Localize("Export"));
    if (ImGui::MenuItem(label, nullptr, false, kinds > 0)) CreateItemsFromSelectedAssets(project);
    std::snprintf(label, sizeof label, "%s  %s###export.to", kIconExport, Localize("Export To"));
    // Needs exactly one kind, because the layers below are tested against this asset's kind alone,
    // standing for the whole selection.
    if (ImGui::BeginMenu(label, kinds == 1)) {
        if (Stage* stage = selection->currentStage) {
            for (Layer* layer : stage->layers) {
                if (!Layer::AcceptsAssetType(layer, asset->assetType)) continue;
                // Layer names may repeat, so the address keeps the entries apart.
                ImGui::PushID(layer);
                std::snprintf(label, sizeof label, "%s  %s", kIconLayer, layer->displayName());
                if (ImGui::MenuItem(label)) ExportSelectedAssetsToLayer(project, layer);
                ImGui::PopID();
            }
        }
        ImGui::EndMenu();
    }
}

void RenderAssetWindow() {
    AssetBrowser& browser = AssetBrowser::Instance();
    // Has to come before render, so that the list and the dictionary belong to the project being
    // drawn.
    browser.adopt(DocumentContext::Instance().GetCurrentProject());
    browser.render();
}

// Lays an invisible window over the dock area, but only while an asset is dragged in navigation
// mode; otherwise it returns the default result and the area keeps its normal input. The rectangle
// holds left, top, right and bottom: {200, 50, 1000, 650} gives a window of 800 by 600.
AssetDrop AssetDropTarget(const std::array<float, 4>& dockRect,
                          std::span<const AssetDropView> views) {
    AssetDrop result;
    const ImGuiPayload* dragged = ImGui::GetDragDropPayload();
    DocumentContext& document = DocumentContext::Instance();
    if (document.CurrentMode() != InteractionMode::Navigation || dragged == nullptr ||
        !dragged->IsDataType("asset.deploy"))
        return result;
    ImGui::SetNextWindowPos(ImVec2(dockRect[0], dockRect[1]));
    ImGui::SetNextWindowSize(ImVec2(dockRect[2] - dockRect[0], dockRect[3] - dockRect[1]));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const ImGuiWindowFlags flags =
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
            ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs |
            ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("##window.center.backdrop", nullptr, flags)) {
        // A drop target attaches to the last item, so an empty item filling the window makes the
        // whole area accept the drop.
        ImGui::Dummy(ImGui::GetContentRegionAvail());
        if (ImGui::BeginDragDropTarget()) {
            // Accepting before delivery yields the payload while the mouse still hovers, so the
            // caller gets a position each frame; IsDelivery below is true only on release.
            const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
                    "asset.deploy", ImGuiDragDropFlags_AcceptBeforeDelivery |
                                            ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
            if (payload != nullptr && payload->DataSize == sizeof(Asset*)) {
                Asset* asset = nullptr;
                std::memcpy(&asset, payload->Data, sizeof(asset));
                const ImGuiIO& io = ImGui::GetIO();
                // Window pixels with the origin at the bottom left.
                const double x = io.MousePos.x * io.DisplayFramebufferScale.x;
                // ImGui counts y from the top, so it is flipped and then scaled to pixels. With a
                // height of 800, a mouse y of 200 and a scale of 2, this gives (800 - 200) * 2 =
                // 1200.
                const double y = (io.DisplaySize.y - io.MousePos.y) * io.DisplayFramebufferScale.y;
                // The asset may have died since the drag began, so it is checked before its
                // position is computed.
                if (asset != nullptr && ReferenceInfo::IsAlive(asset))
                    ComputeAssetDropPosition(asset, views, x, y, result);
                if (payload->IsDelivery() && asset != nullptr && result.layer != nullptr)
                    CreateItemAtDrop(result, asset);
            }
            ImGui::EndDragDropTarget();
        }
    }
    // Needed even when Begin returned false, unlike EndDragDropTarget, which belongs only to a
    // successful begin.
    ImGui::End();
    ImGui::PopStyleVar();
    return result;
}

} // namespace Tarn::Studio::IntegrationUI
