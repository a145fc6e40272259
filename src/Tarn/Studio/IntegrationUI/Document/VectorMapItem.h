#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/// A shape layer shown from a vector-map asset.
class VectorMapItem : public ItemAssetable {
public:
    VectorMapItem() { itemType = kItemTypeVectorMap; }

    TARN_DOCUMENT_TYPE(VectorMapItem)
    TARN_DOCUMENT_KIND(VectorMapItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "VectorMap"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
};

class VectorMapItemTypeFactory final : public KindTypeFactory<VectorMapItemTypeFactory, VectorMapItem> {
public:
    static constexpr const char* kName = "VectorMapItem";
};

} // namespace Tarn::Studio::IntegrationUI
