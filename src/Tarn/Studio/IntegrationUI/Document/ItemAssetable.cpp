#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

bool ItemAssetable::hasIssue() const {
    if (!isActive()) {
        return true;
    }
    const AssetReference& reference = assetReference;
    if (reference.asset == nullptr || reference.record == nullptr ||
        reference.record->IsDisposed()) {
        return true;
    }
    return !reference.asset->isVisible() || reference.asset->hasIssue();
}

} // namespace Tarn::Studio::IntegrationUI
