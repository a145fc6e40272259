/*
 * Draws the inspector of a POI style and keeps the atlas behind its icon preview up to date. On
 * each draw, render shows the two asset pickers, then lets RefreshLoadedAtlas bring the loaded
 * atlas in line with the reference, and only then reads that atlas for the preview table. The
 * function that supplies the default atlas is one pointer shared by all styles. It is consulted
 * during a refresh, when the style's own reference gave no atlas.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditablePOIStyleAR.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <imgui.h>

#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Font/GlyphMesh.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// An asset picker of one asset type showing "(use default)" when empty.
void StyleAssetCombo(const char* english, const char* id, AssetReference& reference,
                     std::int32_t assetType) {
    // ImGui takes the widget's ID from the part after "###", so the translated text in front can
    // change without the picker becoming a different widget.
    const std::string label = std::string(Localize(english)) + "###" + id;
    const ObjectFilter filter = [assetType](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate != nullptr ? candidate->asAsset() : nullptr;
        return asset != nullptr && asset->assetType == assetType;
    };
    Asset* picked = nullptr;
    // A reference that is no longer valid is shown as empty, and its asset pointer is not handed
    // to the combo.
    Asset* current = reference.isValid() ? reference.asset : nullptr;
    // The pick is compared with the stored pointer, not with `current`, so choosing the empty row
    // also clears an invalid reference that still holds a pointer.
    if (AssetCombo(label.c_str(), current, &picked, filter, Localize("(use default)"), true) &&
        picked != reference.asset) {
        reference.Set(picked);
    }
}

/// The texture rectangle of the code's icon on the atlas's map-icon page, top-left corner first;
/// false when the page or the icon is missing.
bool PreviewIconRect(const Carto::POIAtlas& atlas, std::int32_t code, ImVec2& uv0, ImVec2& uv1) {
    const Font* page = atlas.getTexture();
    if (page == nullptr || page->atlasTexture() == nullptr) return false;
    const GlyphMesh* glyph = page->findGlyph(static_cast<std::uint32_t>(code));
    if (glyph == nullptr || glyph->isMesh()) return false;
    // The page texture holds its rows top first and the glyph counts its rows down from the
    // top, so the image's top edge takes the glyph's "top" coordinate (the smaller V).
    uv0 = ImVec2(glyph->uLeft, glyph->vTop);
    uv1 = ImVec2(glyph->uRight, glyph->vBottom);
    return true;
}

EditablePOIStyleAR::DefaultAtlas& DefaultAtlasOfStyles() {
    // A function-local static is initialised on first use, so the setter can run during the static
    // initialisation of another source file.
    static EditablePOIStyleAR::DefaultAtlas defaultAtlas = nullptr;
    return defaultAtlas;
}

} // namespace

// A style that already has an atlas keeps it until its reference changes, as RefreshLoadedAtlas
// returns early for it.
void EditablePOIStyleAR::SetDefaultAtlas(DefaultAtlas defaultAtlas) {
    DefaultAtlasOfStyles() = defaultAtlas;
}

void EditablePOIStyleAR::RefreshLoadedAtlas(POIStyleAR& style) {
    // Polled outside the condition so that it runs on each call. Inside it, && would skip the poll
    // while nothing is loaded, and the change could then be reported one frame later and cause a
    // second load.
    const bool changed = style.atlas.pollChanged();
    if (style.GetLoadedAtlas() != nullptr && !changed) return;
    Project* project = style.GetOwner();
    Context* context = project != nullptr ? project->context : nullptr;
    Carto::POIAtlas* loaded = nullptr;
    if (style.atlas.isValid()) {
        Carto::POIAtlas::Builder builder;
        const std::filesystem::path& path = style.atlas.asset->path;
        if (builder.loadAtlasFile(path.string().c_str())) {
            // The atlas is named after the file without folder or extension, so "icons/city.json"
            // gives "city".
            loaded = builder.createAtlas(context, path.stem().string().c_str()).release();
        }
    }
    // An unset, dead or unreadable atlas shows the default one.
    const DefaultAtlas defaultAtlas = DefaultAtlasOfStyles();
    if (loaded == nullptr && defaultAtlas != nullptr) loaded = defaultAtlas(context);
    // Null is stored too, so clearing the reference does not leave the old atlas on show. The next
    // call then tries again.
    style.SetLoadedAtlas(loaded);
}

// An object of another kind draws nothing and leaves `target` at the style drawn before.
void EditablePOIStyleAR::render(TypeBase* object, bool) {
    auto* style = dynamic_cast<POIStyleAR*>(object);
    if (style == nullptr) return;
    target = style;
    EditableScope scope(style);
    if (CollapsingHeaderLocalized("Assets", true)) {
        StyleAssetCombo("Atlas", "assets.atlas.poi", style->atlas, kAssetAtlas);
        StyleAssetCombo("Sign POI", "assets.sign.poi", style->signPOI, kAssetModel);
    }
    // Must come after the pickers and before the atlas pointer is read, since it may replace the
    // atlas.
    RefreshLoadedAtlas(*style);
    const Carto::POIAtlas* atlas = style->GetLoadedAtlas();
    const int count = atlas != nullptr ? int(atlas->getEntries().size()) : 0;
    char header[128];
    // The fixed ID keeps the header's open state when the count changes, as in "Atlas
    // (12)###atlas.preview".
    std::snprintf(header, sizeof header, "%s (%d)###atlas.preview", Localize("Atlas"), count);
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen) && atlas != nullptr) {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 8.0f));
        if (ImGui::BeginTable("table.atlas.preview", 3)) {
            const Font* page = atlas->getTexture();
            for (std::int32_t code : atlas->getEntries()) {
                ImGui::TableNextColumn();
                ImVec2 uv0;
                ImVec2 uv1;
                if (PreviewIconRect(*atlas, code, uv0, uv1)) {
                    // `page` needs no test here, because PreviewIconRect returns true only for an
                    // atlas with a page and a texture.
                    ImGui::Image(static_cast<ImTextureID>(page->atlasTexture()),
                                 ImVec2(32.0f, 32.0f), uv0, uv1, ImVec4(1.0f, 1.0f, 1.0f, 1.0f),
                                 ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
                } else {
                    // The placeholder has the icon's size, so names stay aligned.
                    ImGui::Dummy(ImVec2(32.0f, 32.0f));
                }
                ImGui::SameLine();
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
