/*
 * Draws the POI part of the scene menu and runs a picked action in the same frame.
 * RenderPOIToolMenu takes the current stage and a copy of the selection from the project,
 * refreshes the category catalogue if its lists are stale, then draws the category, link and
 * unlink entries. The bookmark and recent submenus share CategoryEntries, which writes the picked
 * category's levels into the selected POIs; linking and unlinking are handed to the POI link
 * operations.
 */
#include "Tarn/Studio/IntegrationUI/Menus/POIToolMenu.h"

#include <cstdio>
#include <vector>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Menus/CategoryMenuItems.h"
#include "Tarn/Studio/IntegrationUI/Command/LayerLists.h"
#include "Tarn/Studio/IntegrationUI/Command/POILinkOperations.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/MenuLabel.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// The catalogue entries as menu items; a pick also takes over the category's levels and is
// remembered as recently used.
void CategoryEntries(const std::vector<CategoryEntry*>& list, Selection& selection) {
    // Built index for index from list with nothing skipped, so a picked pointer converts back by
    // its offset: a pick of the third entry gives picked - entries.data() = 2 and so list[2]. The
    // pointers in list must not be null.
    std::vector<CategoryMenuEntry> entries;
    entries.reserve(list.size());
    for (const CategoryEntry* entry : list) entries.push_back({entry->label, entry->ncode});
    const CategoryMenuEntry* picked = CategoryMenuItems(entries.data(), entries.size());
    if (picked == nullptr) return;
    CategoryEntry* entry = list[static_cast<std::size_t>(picked - entries.data())];
    for (Identifiable* object : selection.selectedList) {
        if (POIItem* poi = object != nullptr ? object->asPOIItem() : nullptr) {
            poi->visibility = static_cast<std::int32_t>(entry->visibility);
            poi->display = static_cast<std::int32_t>(entry->display);
            poi->MarkChanged();
        }
    }
    // Stays last: list may be the catalogue's own recent list, and nothing reads list after this
    // call.
    CategoryCatalog::Get().markPicked(*entry);
}

} // namespace

void RenderPOIToolMenu(Project* project) {
    if (project == nullptr) return;
    Selection& selection = project->selection;
    Stage* stage = selection.currentStage;
    const std::vector<Identifiable*> selected = selection.selectedList;
    CategoryCatalog& catalog = CategoryCatalog::Get();
    // Either stale flag is enough for a rebuild, which has to come before the submenus below read
    // bookmarks and recent.
    if ((catalog.flags & (CategoryCatalog::kRecentStale | CategoryCatalog::kBookmarksStale)) != 0) {
        catalog.rebuildLists();
    }
    if (ImGuiEx::BeginMenu(MenuLabel(kIconLabeling, "Set Category As..", "category"))) {
        if (ImGuiEx::BeginMenu(MenuLabel(kIconBookmarked, "Bookmark", "category.bookmark"))) {
            CategoryEntries(catalog.bookmarks, selection);
            ImGuiEx::EndMenuFramed();
        }
        if (ImGuiEx::BeginMenu(MenuLabel(kIconHistory, "Recent", "category.recent"),
                               !catalog.recent.empty())) {
            CategoryEntries(catalog.recent, selection);
            ImGuiEx::EndMenuFramed();
        }
        ImGuiEx::EndMenuFramed();
    }
    // ImGui takes the id from the part after ###, so the menu keeps its identity when the
    // translated text changes.
    char linkLabel[128];
    std::snprintf(linkLabel, sizeof linkLabel, "%s %s###link.automatically.to", kIconLink,
                  Localize("Link Automatically To.."));
    if (ImGuiEx::BeginMenu(linkLabel)) {
        // Only layers that accept geometry are offered; when there are none the submenu is passed
        // as disabled.
        const std::vector<Layer*>& layers = CollectLayersAcceptingKind(stage, kItemTypeGeometry);
        if (ImGuiEx::BeginMenu(
                    MenuLabel(nullptr, "Generate And Link To..", "poi.generate.and.link.to"),
                    !layers.empty())) {
            for (Layer* layer : layers) {
                if (ImGui::MenuItem(
                            ObjectMenuLabel(kIconLayer, layer->displayName(), layer->GetId()))) {
                    LinkPOIsAutomatically(selected, layer);
                }
            }
            ImGuiEx::EndMenuFramed();
        }
        ImGuiEx::EndMenuFramed();
    }
    if (ImGui::MenuItem(MenuLabel(kIconUnlink, "Unlink", "unlink"))) UnlinkPOIs(selected);
}

} // namespace Tarn::Studio::IntegrationUI
