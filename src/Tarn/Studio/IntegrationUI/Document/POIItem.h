#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemPlannable.h"
#include "Tarn/Studio/IntegrationUI/Document/KeptText.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"

namespace Tarn::Plan {
class Label;
}

namespace Tarn::Studio::IntegrationUI {

/// A point of interest, drawn as a plan label, optionally linked to a geometry item.
class POIItem : public ItemPlannable {
public:
    /// The visibility changed (an editor's request; the update does not consume it).
    static constexpr std::uint32_t kPendingVisibility = 0x100;

    POIItem() { itemType = kItemTypePOI; }
    /// Leaves the link table entry of its geometry (silently), then deletes its label.
    ~POIItem() override;

    TARN_DOCUMENT_TYPE(POIItem)
    TARN_DOCUMENT_KIND(POIItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "POI"; }
    /// Creates the plan label owned by the item, when missing.
    void initialize() override;
    Plan::Object* planObject() override;
    using ItemPlannable::planObject;

    /// Moves the link: unlinks the old geometry, stores and links the new one, pending 0x400.
    void SetGeometry(GeometryItem* geometry);

    /// False only while active with a category set.
    bool hasIssue() const override;
    /**
     * Points the label at the primary locale's display text (every update); on pending 0x40
     * (or the general 0x10) the multi-line mark follows that text; on 0x400 the label is
     * anchored to the linked geometry's shape while that geometry is alive and active, else
     * unanchored.
     */
    void update() override;
    /// The linked geometry changed: pending 0x400.
    void onLinkedObjectChanged(Identifiable* other) override;
    /// The linked geometry is gone: pending 0x400 and no geometry.
    void onLinkedObjectRemoved(Identifiable* other) override;
    /// The display text of the primary locale (tabs and line feeds shown as spaces for a
    /// multi-line label), else the name, else "#<id> (POI)".
    const char* displayName() const override;
    Plan::Label* GetLabel() const { return mLabel; }

    LocaleString textFull;
    LocaleString textDisplay;
    std::int32_t category = 0;
    std::int32_t visibility = 3;
    std::int32_t display = 3;
    GeometryItem* geometry = nullptr; // not owned
    std::uint32_t usage = 0;
    /// What an imported GeoJSON point feature carried beyond what the editor writes itself: its
    /// other properties (the text of a JSON object in the feature's order) and its "id" (the
    /// JSON text of a string or a number); empty: none. An export writes them back.
    KeptText featureProperties;
    KeptText featureId;

private:
    Plan::Label* mLabel = nullptr; // owned
};

class POIItemTypeFactory final : public KindTypeFactory<POIItemTypeFactory, POIItem> {
public:
    static constexpr const char* kName = "POIItem";
    /// A new POI (empty name) added to the layer (null: the source's own) with an "Item - Add"
    /// command run at once, with the source's texts, category, visibility and position; null
    /// when there is no layer or it refuses POIs.
    Identifiable* cloneItem(Identifiable& source, Layer* layer,
                            const std::string& name) const override;
};

} // namespace Tarn::Studio::IntegrationUI
