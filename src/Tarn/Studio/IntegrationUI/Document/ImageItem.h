#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn {
class Figure;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * A picture laid flat on the ground, shown from a texture asset as an unlit textured quad:
 * 100 pixels of the texture make one unit. Pending 0x10 applies `opacity`.
 */
class ImageItem : public ItemAssetable {
public:
    static constexpr std::uint32_t kPendingOpacity = 0x10;

    ImageItem() { itemType = kItemTypeImage; }
    ~ImageItem() override;

    TARN_DOCUMENT_TYPE(ImageItem)
    TARN_DOCUMENT_KIND(ImageItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Image"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
    /**
     * On a change of the asset: makes the quad when there is none; takes it off the item node
     * while the asset cannot be shown or has no texture (loading it when needed); else gives
     * the quad the texture, scales it to (width / 100, 1, height / 100), hangs it under the item
     * node and asks for the opacity again. Then applies a pending opacity.
     */
    void update() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isDropPlaceable() const override { return true; }
    /// The quad's box with its half extents scaled as the quad is; all zero without quad.
    Box localBounds() const override;

    /// The quad, or null before the first change of the asset.
    Figure* GetImageNode() const { return mImageNode; }

    float opacity = 1.0f;

private:
    Figure* mImageNode = nullptr; // owned, destroyed through its engine context
};

class ImageItemTypeFactory final : public KindTypeFactory<ImageItemTypeFactory, ImageItem> {
public:
    static constexpr const char* kName = "ImageItem";
};

} // namespace Tarn::Studio::IntegrationUI
