#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/// A picture laid flat on the ground, shown from a texture asset.
class ImageItem : public ItemAssetable {
public:
    ImageItem() { itemType = kItemTypeImage; }

    TARN_DOCUMENT_TYPE(ImageItem)
    TARN_DOCUMENT_KIND(ImageItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Image"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isDropPlaceable() const override { return true; }

    float opacity = 1.0f;
};

class ImageItemTypeFactory final : public KindTypeFactory<ImageItemTypeFactory, ImageItem> {
public:
    static constexpr const char* kName = "ImageItem";
};

} // namespace Tarn::Studio::IntegrationUI
