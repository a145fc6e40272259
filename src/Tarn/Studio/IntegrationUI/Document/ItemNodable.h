#pragma once

#include "Tarn/Studio/IntegrationUI/Document/Item.h"

namespace Tarn {
struct Box;
struct PickContext;
struct OrientedBox;
struct ProjectedRect;
template <typename T> struct TPickRay;
using PickRay = TPickRay<double>;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * An item shown by a scene node of its own (an ItemNode). The node is created by the kind's
 * `initialize` and destroyed, through its engine context, with the item. The enabled state of
 * these items lives in the node's active flag; hiding sets the node's hidden mark.
 */
class ItemNodable : public Item {
public:
    ~ItemNodable() override;

    TARN_DOCUMENT_TYPE(ItemNodable)
    TARN_DOCUMENT_KIND(ItemNodable)

    const char* kindName() const override { return "ItemNodable"; }

    /// Forwards to `setNodeActive`.
    bool setEnabled(bool enabled) override { return setNodeActive(enabled); }
    /// Forwards to `isNodeActive`.
    bool isEnabled() const override { return isNodeActive(); }
    /**
     * The Statable part, then the node's hidden mark follows `kHidden`. The mark lives outside
     * the layer bits of the node's visibility mask, so layer types keep their bits.
     */
    bool setHidden(bool hidden) override;

    filament::math::float3 worldPositionF() const override;
    filament::math::double3 worldPosition() const override;
    filament::math::float3 worldCenterF() const override;
    filament::math::double3 worldCenter() const override;

    void transformCoordinates(const CoordinateTransform& convert) override;
    void setTransform(const filament::math::mat4& transform) override;
    void setTransformF(const filament::math::mat4f& transform) override;
    filament::math::mat4f transformF() const override;
    filament::math::mat4 transform() const override;
    filament::math::mat4f worldTransformF() const override;
    filament::math::mat4 worldTransform() const override;
    void translate(const filament::math::double3& offset) override;
    void translateF(const filament::math::float3& offset) override;
    void setPosition(const filament::math::double3& position) override;
    void setPositionF(const filament::math::float3& position) override;
    ItemNode* node() override { return mNode; }
    const ItemNode* node() const override { return mNode; }
    /// The node's active flag; false without node.
    bool isNodeActive() const override;
    /// False without node or when the flag already has the value; else sets or clears the
    /// node's active flag and marks the node's transform changed.
    bool setNodeActive(bool active) override;

    /// The node's oriented box in white lines (brighter under the pointer), then the marker
    /// glyph (modes 3 and 4 only).
    void drawLinkMarker(DrawList& drawList, std::uint32_t flags) override;

    virtual bool isLocked() const { return false; }
    /// Centre and half extents of the item's content in its node's frame; all zero here.
    virtual Box localBounds() const;
    /// The item's screen rectangle under the matrix, which its node reports to picking and
    /// rectangle selection: here the node's own bounds (see Node::getWorldBounds); all zero
    /// without node.
    virtual ProjectedRect worldBounds(const filament::math::mat4& viewProjection,
                                      const filament::math::mat4* volume) const;
    /**
     * The pick test of the item's node, after the editor's locks: here the pick ray against
     * the node's volume (Node::hitTest). The context's event code says what the pick is for.
     */
    virtual bool pickTest(PickContext& context, const filament::math::mat4* volume,
                          float* distance);
    /// The pick ray (origin-relative, with the origin shift) against the box; false without box.
    virtual bool hitBox(const PickRay& ray, const OrientedBox* box, float* distance);
    /**
     * The node's projected bounds under the pick's view-projection overlap the clip square
     * (-1, -1)-(1, 1); a rectangle narrower or lower than 1e-4 is never in view.
     */
    bool isInView(const ScreenProjectionState& pick) override;
    /// The projected bounds' corner (x, y) lies strictly inside the rectangle.
    bool isInRect(const filament::math::double2& min, const filament::math::double2& max,
                  const filament::math::mat4& matrix) override;

    /// Takes over a node made for this item (kinds' `initialize`); the item destroys it.
    void SetNode(ItemNode* node) { mNode = node; }
    /// Creates the item's node with the owner's engine context when there is none; false when
    /// the owner has no engine context.
    bool CreateNode();

protected:
    ItemNode* mNode = nullptr; // owned, destroyed through its engine context
};

} // namespace Tarn::Studio::IntegrationUI
