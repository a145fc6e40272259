/*
 * Draws the inspector of one POI and writes its changes as field edits. The two labels share
 * LabelSection, and the property rows edit copies of single fields. The category comes last, after
 * the appendices, because picking one through ApplyCategory may also overwrite the visibility and
 * display mode shown above it.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditablePOIItem.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <math/mat4.h>
#include <math/vec3.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kPOIItemEdit = "POI - Edit";

// Edits one label of the POI on a copy and commits it whole. The id keeps the display and full
// label inputs apart, since both are drawn by the same LocaleStringInput.
void LabelSection(POIItem* poi, const char* id, LocaleString* text, int lines, std::uint32_t flag) {
    ImGui::PushID(id);
    LocaleString edited = *text;
    // The group makes ImGui treat the inputs as a single item, so a query of the last item after
    // EndGroup covers them all.
    ImGui::BeginGroup();
    const unsigned changed = LocaleStringInput(&edited, lines);
    ImGui::EndGroup();
    CommitField(poi, text, edited, changed != 0, flag, kPOIItemEdit);
    ImGui::PopID();
}

/// The category with its defaults, as one history entry.
void ApplyCategory(POIItem* poi, std::int32_t code) {
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    EditField(poi, &poi->category, code, 0x80u, kPOIItemEdit);
    // A code that the catalog does not know still becomes the category, but visibility and display
    // mode then stay as they are.
    if (const CategoryEntry* entry = CategoryCatalog::Get().FindByKey(code)) {
        EditField(poi, &poi->visibility, std::int32_t(entry->visibility),
                  POIItem::kPendingVisibility, kPOIItemEdit);
        EditField(poi, &poi->display, std::int32_t(entry->display), 0x200u, kPOIItemEdit);
    }
    manager.EndBatch();
}

} // namespace

void EditablePOIItem::render(TypeBase* object, bool) {
    auto* poi = dynamic_cast<POIItem*>(object);
    if (poi == nullptr) return;
    target = poi;
    EditableScope scope(poi);
    if (CollapsingHeaderLocalized("POIItem", true)) RenderIdentityHeader(poi, false);
    if (CollapsingHeaderLocalized("Coordinate", true)) InputItemPosition(poi);
    if (CollapsingHeaderLocalized("Label (Display)", true)) {
        LabelSection(poi, "label.display", &poi->textDisplay, 2, 0x40u);
    }
    if (CollapsingHeaderLocalized("Label (Full)", true)) {
        LabelSection(poi, "label.full", &poi->textFull, 0, 0x20u);
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        int visibility = poi->visibility;
        if (EnumCombo(EnumTable::Visibility, LocalizedLabel("Visibility"), &visibility)) {
            EditField(poi, &poi->visibility, std::int32_t(visibility), POIItem::kPendingVisibility,
                      kPOIItemEdit);
        }
        int display = poi->display;
        if (EnumCombo(EnumTable::POIDisplay, LocalizedLabel("Display"), &display)) {
            EditField(poi, &poi->display, std::int32_t(display), 0x200u, kPOIItemEdit);
        }
        // Bit 0 of usage is the destination flag. The XOR flips that bit and leaves the others: 6
        // becomes 7, and 7 becomes 6.
        bool destination = (poi->usage & 1u) != 0;
        if (ImGui::Checkbox(LocalizedLabel("Destination"), &destination)) {
            EditField(poi, &poi->usage, poi->usage ^ 1u, 0x800u, kPOIItemEdit);
        }
    }
    RenderAppendices(poi);
    if (CollapsingHeaderLocalized("Category", true)) {
        // Looked up before the selector runs, so the name of a newly picked category appears on
        // the next draw. An unknown code gives an empty name.
        const CategoryEntry* entry = CategoryCatalog::Get().FindByKey(poi->category);
        ImGui::LabelText(LocalizedLabel("name"), "%s",
                         entry != nullptr ? entry->label.c_str() : "");
        if (poi->category == 0) WarningTag(Localize("Category is not set"));
        std::int32_t code = poi->category;
        // Picking the present category again is ignored; otherwise its defaults would replace a
        // visibility or display mode set by hand.
        if (CategorySelector(CategorySelectorState::Instance(), &code) && code != poi->category) {
            ApplyCategory(poi, code);
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI
