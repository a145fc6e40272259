/*
 * Edits labels, visibility, display mode and category of all selected POIs. The inputs show this
 * object's own members, not the POIs' values, and resetShown empties them. Each change goes out to
 * items through the many-field helpers, between the begin and end calls that frame the draw.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditablePOIItemMultiple.h"

#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kPOIsEdit = "POI - Edit";

/// The label input of one label of every POI: each locale typed into this frame is copied into
/// that label of every POI; one interaction with the input is one history entry.
void LabelSectionAll(const std::vector<POIItem*>& items, const char* id, LocaleString* shown,
                     int lines, LocaleString POIItem::*member, std::uint32_t changeFlag) {
    ImGui::PushID(id);
    ImGui::BeginGroup();
    const unsigned changed = LocaleStringInput(shown, lines);
    ImGui::EndGroup();
    // Called on each draw, changed or not, and closed by EndFieldSession below. It follows
    // EndGroup, so the last ImGui item is then the whole label input.
    TrackFieldSession();
    // Bit i of changed stands for locale i. With changed equal to 5, texts 0 and 2 are replaced in
    // each POI and text 1 keeps what that POI had.
    if (changed != 0) {
        EditFieldOfManyWith(
                items, member,
                [&](const LocaleString& label) {
                    // Starts from the POI's own label, so the locales not typed into survive.
                    LocaleString result = label;
                    for (int i = 0; i < LocaleString::kCount; ++i) {
                        if ((changed & (1u << i)) != 0)
                            result.texts[std::size_t(i)] = shown->texts[std::size_t(i)];
                    }
                    return result;
                },
                false, changeFlag, kPOIsEdit);
    }
    EndFieldSession();
    ImGui::PopID();
}

/// An enumeration combo with the mixed row "*": a chosen entry goes to the POIs that differ.
void MixedCombo(const std::vector<POIItem*>& items, EnumTable table, const char* key, int* shown,
                std::int32_t POIItem::*member, std::uint32_t changeFlag) {
    // Row 0 is "*" and has no table entry; without the test it would store -1. Row 1 stores entry
    // 0.
    if (EnumComboMixed(table, LocalizedLabel(key), shown, "*") && *shown != 0) {
        EditFieldOfMany(items, member, std::int32_t(*shown - 1), true, changeFlag, kPOIsEdit);
    }
}

} // namespace

void EditablePOIItemMultiple::resetShown() {
    // Empty labels and zeros mean that nothing has been chosen yet; they are not sent to the POIs.
    full = {};
    display = {};
    visibility = 0;
    displayMode = 0;
    category = 0;
}

void EditablePOIItemMultiple::render(TypeBase* object, bool flag) {
    Project* current = begin(object, "POIItem");
    if (current == nullptr) return;
    if (CollapsingHeaderLocalized("Label (Display)", true)) {
        LabelSectionAll(items, "label.display", &display, 2, &POIItem::textDisplay, 0x40u);
    }
    if (CollapsingHeaderLocalized("Label (Full)", true)) {
        LabelSectionAll(items, "label.full", &full, 0, &POIItem::textFull, 0x20u);
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        MixedCombo(items, EnumTable::Visibility, "Visibility", &visibility, &POIItem::visibility,
                   POIItem::kPendingVisibility);
        MixedCombo(items, EnumTable::POIDisplay, "Display", &displayMode, &POIItem::display,
                   0x200u);
    }
    if (CollapsingHeaderLocalized("Category", true)) {
        // Category 0 stands for no choice made here, so the catalog is not asked and the name
        // stays empty.
        const CategoryEntry* entry =
                category != 0 ? CategoryCatalog::Get().FindByKey(category) : nullptr;
        ImGui::LabelText(LocalizedLabel("name"), "%s",
                         entry != nullptr ? entry->label.c_str() : "");
        std::int32_t code = category;
        // Unlike in the single-POI inspector, a pick equal to the shown category is still sent, as
        // the shown one says nothing about what the POIs hold. It is kept in category for the next
        // draw.
        if (CategorySelector(CategorySelectorState::Instance(), &code)) {
            category = code;
            EditFieldOfMany(items, &POIItem::category, code, true, 0x80u, kPOIsEdit);
        }
    }
    end(current, flag);
}

} // namespace Tarn::Studio::IntegrationUI
