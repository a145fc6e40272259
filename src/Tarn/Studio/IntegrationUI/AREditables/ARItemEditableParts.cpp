/*
 * Holds the auto-rotate names and a combo that edits an asset reference, reporting a change only
 * when the chosen asset differs from the stored one.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/ARItemEditableParts.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

// The index is the stored mode, so the order must stay.
const char* const kAutoRotateNames[4] = {"None", "Y Axis", "Z Axis", "Camera"};

bool AssetReferenceCombo(const char* label, AssetReference& reference, std::int32_t assetType) {
    Asset* picked = nullptr;
    const ObjectFilter filter = [assetType](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate != nullptr ? candidate->asAsset() : nullptr;
        return asset != nullptr && asset->assetType == assetType;
    };
    Asset* current = reference.isValid() ? reference.asset : nullptr;
    // Compares with reference.asset, not current: an invalid reference shows as "-", yet replacing
    // its leftover pointer with null still counts as a change.
    if (!AssetCombo(label, current, &picked, filter, "-", true) || picked == reference.asset) {
        return false;
    }
    reference.Set(picked);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
