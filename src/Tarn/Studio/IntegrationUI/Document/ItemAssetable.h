#pragma once

#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"

namespace Tarn::Studio::IntegrationUI {

/// An item that shows an asset (image, model, point cloud, street view, vector map).
class ItemAssetable : public ItemNodable {
public:
    TARN_DOCUMENT_TYPE(ItemAssetable)
    TARN_DOCUMENT_KIND(ItemAssetable)

    const char* kindName() const override { return "ItemAssetable"; }

    /// Not active, or no live asset, or the asset is hidden or has an issue.
    bool hasIssue() const override;
    /// Not `hasIssue`.
    bool canFocus() const override { return !hasIssue(); }

    AssetReference assetReference;
};

} // namespace Tarn::Studio::IntegrationUI
