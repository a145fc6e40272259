#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/// A 3-D model shown from a model asset.
class ModelItem : public ItemAssetable {
public:
    ModelItem() { itemType = kItemTypeModel; }

    TARN_DOCUMENT_TYPE(ModelItem)
    TARN_DOCUMENT_KIND(ModelItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Model"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isDropPlaceable() const override { return true; }

    std::int32_t autoRotate = 0;
    bool isShadowCaster = true;
    bool isShadowReceiver = true;
    bool isInteractable = false;
};

class ModelItemTypeFactory final : public KindTypeFactory<ModelItemTypeFactory, ModelItem> {
public:
    static constexpr const char* kName = "ModelItem";
};

} // namespace Tarn::Studio::IntegrationUI
