/*
 * Draws the widgets that choose a tile source and its opacity, and applies changes to the global
 * context's tile map at once. The chosen source is kept by the tilemap source registry, so it can
 * change even when there is no tile map to apply it to.
 */
#include "Tarn/Studio/IntegrationUI/App/BaseMapPanel.h"

#include <imgui.h>

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Tilemap/Tilemap.h"
#include "Tarn/Tilemap/TilemapSource.h"

namespace Tarn::Studio::IntegrationUI {

bool RenderBaseMapPanel() {
    if (GetTilemapSources().empty()) RegisterBaseMapStyles();
    TilemapSource* selected = GetSelectedTilemapSource();
    if (selected == nullptr) {
        WarningTag("Unable to initialize");
        return false;
    }
    // Null both when no tile map is set and when the node is of another type; the opacity control
    // is then left out.
    auto* tilemap = dynamic_cast<Tilemap*>(GlobalContext::Instance().tileMap);
    if (ImGuiEx::BeginCombo(Localize("Source"), Localize(selected->caption.c_str()))) {
        for (const auto& source : GetTilemapSources()) {
            // The source's address serves as the ID, so rows with equal captions stay distinct.
            ImGui::PushID(source.get());
            if (ImGuiEx::SelectableRow(Localize(source->caption.c_str()),
                                       source.get() == selected) &&
                source.get() != selected) {
                SelectTilemapSource(source.get());
                if (tilemap != nullptr && source->info) tilemap->setSource(*source->info, true);
            }
            ImGui::PopID();
        }
        ImGuiEx::EndPopupFramed();
    }
    if (tilemap != nullptr) {
        float opacity = tilemap->getOpacity();
        if (ImGui::DragFloat(Localize("Opacity"), &opacity, 0.05f, 0.0f, 1.0f, "%.3f")) {
            tilemap->setOpacity(opacity);
        }
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
