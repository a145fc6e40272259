#pragma once

#include "Tarn/Studio/IntegrationUI/Document/Item.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * An item drawn as a plan object of the plan view (geometry, POI, route-graph node and edge).
 * Each kind owns its plan object and answers it through `planObject`; placement and selection
 * go to that object. Callers only place items that have one (every concrete kind creates it in
 * `initialize`).
 */
class ItemPlannable : public Item {
public:
    /// Pending bits of the plan items (geometry items, POIs, graph nodes and edges).
    static constexpr std::uint32_t kPendingContent = 0x10;
    static constexpr std::uint32_t kPendingText = 0x40;
    static constexpr std::uint32_t kPendingJoints = 0x100;
    static constexpr std::uint32_t kPendingEdges = 0x200;
    /// The linked geometry changed.
    static constexpr std::uint32_t kPendingGeometry = 0x400;

    TARN_DOCUMENT_TYPE(ItemPlannable)
    TARN_DOCUMENT_KIND(ItemPlannable)

    const char* kindName() const override { return "ItemPlannable"; }

    /// Also sets the plan object's selected flag.
    void select() override;
    /// Also clears the plan object's selected flag.
    void deselect() override;

    /// Only with geometry: a plan object without a vertex (an empty shape) or without a finite
    /// position adds nothing to the framing of a view.
    bool canFocus() const override;
    filament::math::float3 worldPositionF() const override;
    filament::math::double3 worldPosition() const override;

    void transformCoordinates(const CoordinateTransform& convert) override;
    void setTransform(const filament::math::mat4& transform) override;
    void setTransformF(const filament::math::mat4f& transform) override;
    void translate(const filament::math::double3& offset) override;
    void translateF(const filament::math::float3& offset) override;
    void setPosition(const filament::math::double3& position) override;
    void setPositionF(const filament::math::float3& position) override;

    /**
     * Whether the plan view draws the plan object in the pick's screen: the plan node's object
     * set of that screen lists it. True when there is no plan node or the screen has no set
     * (nothing to tell it by).
     */
    bool isInView(const ScreenProjectionState& pick) override;
    /// The plan object's rectangle test.
    bool isInRect(const filament::math::double2& min, const filament::math::double2& max,
                  const filament::math::mat4& matrix) override;

protected:
    /// Creates the plan object owned by the item in `slot`, pointing back at the item, when
    /// missing.
    template <class PlanObject> void createPlanObject(PlanObject*& slot) {
        if (slot == nullptr) {
            slot = new PlanObject();
            slot->item = this;
        }
    }
    /**
     * Moves this item's entry in the owner's link table from the geometry in `slot` to `target`
     * (silently; without an owner only the slot changes), stores `target` in `slot` and marks
     * pending 0x400.
     */
    void relinkGeometry(GeometryItem*& slot, GeometryItem* target);
    /// Leaves the owner's link table entry of `geometry` (silently), when both are set.
    void unlinkGeometry(GeometryItem* geometry);
};

} // namespace Tarn::Studio::IntegrationUI
