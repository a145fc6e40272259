/*
 * Draws a stage's AR choices in two sections. A configuration pick replaces the stage's own
 * reference, and the empty choice leaves it without one. Asset picks are gathered into one flag,
 * so the stage is asked for a single visit however many rows reported a change; configuration
 * picks ask for none here.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARStage.h"

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Kept untranslated, since Localize is applied each time a row is drawn.
constexpr const char* kUseGlobal = "(use global config)";

template <class Kind>
void StageConfigurationRow(const char* text, const char* key, ObjectReference<Kind>& reference) {
    Identifiable* picked = nullptr;
    if (ConfigurationRow(typeid(Kind), text, key, reference.target, &picked,
                         Localize(kUseGlobal))) {
        // `picked` starts as null and is read only after the row reports a choice, so a null here
        // is the empty choice and clears the reference.
        reference.Assign(static_cast<Kind*>(picked));
    }
}

// Returns true only when the combo reported a pick, which lets the caller decide once for all rows
// whether a visit is needed.
bool AssetRow(const char* text, std::int32_t assetType, AssetReference& reference) {
    Asset* picked = reference.asset;
    // Candidates that are null or not assets are turned down before the type is read. The type is
    // captured by value, so the filter does not depend on the parameter's lifetime.
    const ObjectFilter ofType = [assetType](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate != nullptr ? candidate->asAsset() : nullptr;
        return asset != nullptr && asset->assetType == assetType;
    };
    if (AssetCombo(KeyedLabel(text, text).c_str(), reference.asset, &picked, ofType, "-", true)) {
        AssignAsset(reference, picked);
        return true;
    }
    return false;
}

} // namespace

void EditableAppendixARStage::renderAppendix(AppendixARStage& appendix) {
    if (CollapsingHeaderLocalized("Config", true)) {
        StageConfigurationRow("Indicator Config", "combo.config.indicator",
                              appendix.indicatorConfig);
        StageConfigurationRow("PathFinder Config", "combo.config.pathfinder",
                              appendix.pathFinderConfig);
        StageConfigurationRow("POI Config", "combo.config.poi", appendix.poiConfig);
    }
    if (CollapsingHeaderLocalized("Asset", true)) {
        bool assigned = AssetRow("Map", kAssetModel, appendix.map);
        // The call stands left of || so that the row is drawn in every case. The other way round,
        // a pick in the Map row would short-circuit the test and drop this row for that frame.
        assigned = AssetRow("IBL", kAssetIBL, appendix.ibl) || assigned;
        assigned = AssetRow("Height Field", kAssetHeightField, appendix.hf) || assigned;
        // The stage takes in a new map or light at its next visit.
        if (assigned) appendix.RequestVisit();
    }
}

} // namespace Tarn::Studio::IntegrationUI
