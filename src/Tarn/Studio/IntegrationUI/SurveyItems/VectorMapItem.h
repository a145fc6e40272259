#pragma once

#include <cstdint>

#include <math/vec4.h>

#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/SurveyItem.h"

namespace Tarn::Format {
class ShapeFileNode;
}

namespace Tarn::Studio::IntegrationUI {

/// A shape layer shown from a vector-map asset, tinted with `color` (pending 0x10).
class VectorMapItem : public SurveyItem {
public:
    VectorMapItem() { itemType = kItemTypeVectorMap; }
    ~VectorMapItem() override;

    TARN_DOCUMENT_TYPE(VectorMapItem)
    TARN_DOCUMENT_KIND(VectorMapItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "VectorMap"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
    /**
     * On a change of the asset: drops the shape node and, when the asset can be shown, reads
     * the file into a new one and asks for the colour again. Then hangs the node under the item
     * node and applies a pending colour (red, green, blue; alpha as opacity).
     */
    void update() override;
    /// The shape node's box; all zero without node.
    Box localBounds() const override;

    Format::ShapeFileNode* GetShapeNode() const { return mShapeNode; }

    filament::math::float4 color{1.0f, 1.0f, 1.0f, 1.0f};

private:
    void DestroyShapeNode();

    Format::ShapeFileNode* mShapeNode = nullptr; // owned, destroyed through its engine context
};

class VectorMapItemTypeFactory final
    : public KindTypeFactory<VectorMapItemTypeFactory, VectorMapItem> {
public:
    static constexpr const char* kName = "VectorMapItem";
};

} // namespace Tarn::Studio::IntegrationUI
