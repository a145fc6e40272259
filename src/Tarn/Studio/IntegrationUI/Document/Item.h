#pragma once

#include <cstdint>
#include <functional>

#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"

namespace Tarn::Plan {
class Object;
}

namespace Tarn::Studio::IntegrationUI {

class ItemNode;

/**
 * The item type codes stored in `Item::itemType` and written to files as "itemType".
 * Expansion kinds use 100 and above.
 */
enum ItemType : std::int32_t {
    kItemTypeStage = 0,
    kItemTypeLayer = 1,
    kItemTypeModel = 2,
    kItemTypePointCloud = 3,
    kItemTypeImage = 4,
    kItemTypeGeometry = 5,
    kItemTypePOI = 6,
    kItemTypeGraphNode = 7,
    kItemTypeGraphEdge = 8,
    kItemTypeStreetView = 9,
    kItemTypeVectorMap = 10,
    kItemTypeAnnotation = 11,
    kItemTypeStageGroup = 12,
};

/// Rewrites one double-precision point in place (a coordinate-system conversion).
using CoordinateTransform = std::function<void(filament::math::double3&)>;

/**
 * A placed document object: its item type code, its position in its parent layer's list and
 * the parent layer (null for layers, stages, stage groups and detached items).
 *
 * The placement operations do nothing here; ItemNodable applies them to the scene node and
 * ItemPlannable to the plan object.
 */
class Item : public Locatable {
public:
    TARN_DOCUMENT_TYPE(Item)
    TARN_DOCUMENT_KIND(Item)

    const char* kindName() const override { return "Item"; }
    /// Enabled, with a parent that is enabled in the hierarchy.
    bool isEnabledInHierarchy() const override;
    /// Own `kHidden`, no parent, the parent's own `kHidden`, no stage or the stage's own
    /// `kHidden` (stage groups are not looked at).
    bool isHidden() const override;
    /// Its own state allows it, and it sits in a layer that belongs to the document.
    bool isInDocument() const override;
    bool canFocus() const override { return true; }
    /// True for the kinds whose bit is one of Stage, Layer, POIItem, GraphNodeItem and
    /// GraphEdgeItem; false without factory.
    bool followsStageElevation() const override;
    /// A Stage itself, a Layer its stage, any other item its parent layer's stage.
    Stage* stage() const override;

    virtual void transformCoordinates(const CoordinateTransform& convert) {}
    virtual void setTransform(const filament::math::mat4& transform) {}
    virtual void setTransformF(const filament::math::mat4f& transform) {}
    virtual filament::math::mat4f transformF() const;
    virtual filament::math::mat4 transform() const;
    virtual filament::math::mat4f worldTransformF() const;
    virtual filament::math::mat4 worldTransform() const;
    virtual void translate(const filament::math::double3& offset) {}
    virtual void translateF(const filament::math::float3& offset) {}
    virtual void setPosition(const filament::math::double3& position) {}
    virtual void setPositionF(const filament::math::float3& position) {}
    virtual ItemNode* node() { return nullptr; }
    virtual const ItemNode* node() const { return nullptr; }
    virtual Plan::Object* planObject() { return nullptr; }
    virtual const Plan::Object* planObject() const { return const_cast<Item*>(this)->planObject(); }
    /// Runs `update`.
    virtual void refresh() { update(); }
    /// The stage's vertical clip range or elevation changed (Stage::ForwardClipRange, for the
    /// items of its Reference and Arrow layers): a kind that follows them marks itself pending.
    virtual void onStageClipRangeChanged() {}
    virtual bool isNodeActive() const { return false; }
    virtual bool setNodeActive(bool active) { return false; }

    /// Null for a Stage, the object itself for a Layer, the parent for any other item.
    Layer* GetLayer();

    std::int32_t GetIndex() const { return mIndex; }
    void SetIndex(std::int32_t index) { mIndex = index; }
    Layer* GetParent() const { return mParent; }
    /// An item placed into a layer is visited by the next tree update (with the layer and
    /// what lies above it).
    void SetParent(Layer* parent) {
        mParent = parent;
        if (parent != nullptr) RequestVisit();
    }
    Statable* VisitParent() const override;

    std::int32_t itemType = 0;

protected:
    std::int32_t mIndex = 0;
    Layer* mParent = nullptr; // not owned
};

} // namespace Tarn::Studio::IntegrationUI
