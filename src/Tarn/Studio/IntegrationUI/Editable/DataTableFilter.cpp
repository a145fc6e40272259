/*
 * Decides which objects the data tables list. The table context asks active first and calls
 * accepts per object only when it returns true, so the two must cover the same fields. Tests are
 * joined by and, and a field at its neutral value (empty, null, -1 or false) skips its test. The
 * POI filter also draws its own controls.
 */
#include "Tarn/Studio/IntegrationUI/Editable/DataTableFilter.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The layer of the item exists and belongs to the stage.
bool OnStage(const Item& item, const Stage* stage) {
    // An item without a layer is on no stage and fails any stage filter.
    const Layer* layer = item.GetParent();
    return layer != nullptr && layer->stage == stage;
}

} // namespace

// A test added to accepts but not here would be ignored whenever it is the only one set.
bool DataTableFilter<GraphNodeItem>::active() const {
    return !name.empty() || stage != nullptr || geometry != nullptr || transitType != -1 ||
           warningsOnly;
}

bool DataTableFilter<GraphNodeItem>::accepts(const GraphNodeItem& node) const {
    if (!name.empty() && node.GetName().find(name) == std::string::npos) return false;
    if (stage != nullptr && !OnStage(node, stage)) return false;
    if (geometry != nullptr && node.geometry != geometry) return false;
    if (transitType != -1 && node.transitType != transitType) return false;
    return !warningsOnly || node.hasIssue();
}

bool DataTableFilter<POIItem>::active() const {
    return !label.empty() || stage != nullptr || geometry != nullptr || !categoryCodes.empty() ||
           visibility != -1 || warningsOnly;
}

bool DataTableFilter<POIItem>::accepts(const POIItem& poi) const {
    if (!label.empty() && poi.textDisplay.Current().find(label) == std::string::npos) return false;
    if (stage != nullptr && !OnStage(poi, stage)) return false;
    if (geometry != nullptr && poi.geometry != geometry) return false;
    // Rows are matched against the codes found earlier, not the category text, so each row costs
    // one hash lookup.
    if (!categoryCodes.empty() && categoryCodes.count(poi.category) == 0) return false;
    if (visibility != -1 && poi.visibility != visibility) return false;
    return !warningsOnly || poi.hasIssue();
}

// Only ever raises changed, so the caller has to start it at false.
void DataTableFilter<POIItem>::render(bool& changed) {
    changed |= ImGui::Checkbox(Localize("Warnings"), &warningsOnly);
    changed |= ImGuiEx::InputText(Localize("Label (Display)"), &label);
    if (ImGuiEx::InputText(Localize("Category"), &category)) {
        changed = true;
        // The catalog is searched only when the text changes; old codes go first, or they would
        // keep matching after the new search.
        categoryCodes.clear();
        if (!category.empty()) {
            static std::vector<CategoryEntry*> found; // scratch, reused
            CategoryCatalog::Get().search(category, found);
            for (const CategoryEntry* entry : found) categoryCodes.insert(entry->ncode);
        }
    }
    const ObjectFilter selectable = [](const Identifiable*, const Identifiable* candidate) {
        return IsSelectableObject(candidate);
    };
    changed |= StageCombo(Localize("Stage"), stage, &stage, selectable, "*");
    // Shifted by one as -1 means any: -1 shows as entry 0, and choosing entry 2 stores 1.
    int shown = visibility + 1;
    if (EnumComboMixed(EnumTable::Visibility, Localize("Visibility"), &shown, "*")) {
        visibility = shown - 1;
        changed = true;
    }
}

} // namespace Tarn::Studio::IntegrationUI
