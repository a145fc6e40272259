/*
 * Draws the property panel of a POI style: pickers for its atlas and sign assets, then a
 * three-column list of the atlas entries. A render call runs the pickers first, then
 * RefreshLoadedAtlas, and only then fetches the atlas for the preview, because the refresh may
 * replace that pointer. The style holds the loaded atlas between frames, so the file is not read
 * again while its reference reports no change.
 */
#include "Tarn/Studio/IntegrationUI/AR/EditablePOIStyleAR.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <imgui.h>

#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Studio/IntegrationUI/AR/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyWidgets.h"
#include "Tarn/Studio/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// An asset picker of one asset type showing "(use default)" when empty.
void StyleAssetCombo(const char* english, const char* id, AssetReference& reference,
                     std::int32_t assetType) {
    // ImGui takes the widget's identity from the part after "###", so the translated text can
    // change without resetting the combo.
    const std::string label = std::string(Localize(english)) + "###" + id;
    const ObjectFilter filter = [assetType](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate != nullptr ? candidate->asAsset() : nullptr;
        return asset != nullptr && asset->assetType == assetType;
    };
    Asset* picked = nullptr;
    Asset* current = reference.isValid() ? reference.asset : nullptr;
    // The pick is compared with the raw pointer, not with `current`: a reference that is set but
    // no longer valid shows as empty, and picking nothing must still clear it.
    if (AssetCombo(label.c_str(), current, &picked, filter, Localize("(use default)"), true) &&
        picked != reference.asset) {
        reference.Set(picked);
    }
}

} // namespace

void EditablePOIStyleAR::RefreshLoadedAtlas(POIStyleAR& style) {
    // Polled before the early return, so a change is noticed even when an atlas is already loaded.
    const bool changed = style.atlas.pollChanged();
    if (style.GetLoadedAtlas() != nullptr && !changed) return;
    Project* project = style.GetOwner();
    Context* context = project != nullptr ? project->context : nullptr;
    Carto::POIAtlas* loaded = nullptr;
    if (style.atlas.isValid()) {
        Carto::POIAtlas::Builder builder;
        const std::filesystem::path& path = style.atlas.asset->path;
        if (builder.loadAtlasFile(path.string().c_str())) {
            // release() hands the atlas over to the style, whose SetLoadedAtlas deletes it when
            // another one replaces it.
            loaded = builder.createAtlas(context, path.stem().string().c_str()).release();
        }
    }
    // An unset, dead or unreadable atlas shows the default one.
    style.SetLoadedAtlas(loaded != nullptr ? loaded : Carto::POIAtlas::LoadDefault(context));
}

void EditablePOIStyleAR::render(TypeBase* object, bool) {
    auto* style = dynamic_cast<POIStyleAR*>(object);
    if (style == nullptr) return;
    target = style;
    EditableScope scope(style);
    if (CollapsingHeaderLocalized("Assets", true)) {
        StyleAssetCombo("Atlas", "assets.atlas.poi", style->atlas, kAssetAtlas);
        StyleAssetCombo("Sign POI", "assets.sign.poi", style->signPOI, kAssetModel);
    }
    RefreshLoadedAtlas(*style);
    const Carto::POIAtlas* atlas = style->GetLoadedAtlas();
    const int count = atlas != nullptr ? int(atlas->getEntries().size()) : 0;
    // The count is part of the visible title, but the fixed "###atlas.preview" keeps the header's
    // open state when the count changes.
    char header[128];
    std::snprintf(header, sizeof header, "%s (%d)###atlas.preview", Localize("Atlas"), count);
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen) && atlas != nullptr) {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 8.0f));
        if (ImGui::BeginTable("table.atlas.preview", 3)) {
            for (std::int32_t code : atlas->getEntries()) {
                ImGui::TableNextColumn();
                const char* name = atlas->getStyleName(code);
                ImGui::Text("%s (%d)", name != nullptr ? name : "", code);
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    RenderAppendices(style);
}

} // namespace Tarn::Studio::IntegrationUI
