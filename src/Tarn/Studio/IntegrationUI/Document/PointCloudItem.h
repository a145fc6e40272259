#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/// A point cloud shown from a point-cloud asset.
class PointCloudItem : public ItemAssetable {
public:
    PointCloudItem() { itemType = kItemTypePointCloud; }

    TARN_DOCUMENT_TYPE(PointCloudItem)
    TARN_DOCUMENT_KIND(PointCloudItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "PointCloud"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
    bool showsSelectionBox() const override { return true; }
};

class PointCloudItemTypeFactory final : public KindTypeFactory<PointCloudItemTypeFactory, PointCloudItem> {
public:
    static constexpr const char* kName = "PointCloudItem";
};

} // namespace Tarn::Studio::IntegrationUI
