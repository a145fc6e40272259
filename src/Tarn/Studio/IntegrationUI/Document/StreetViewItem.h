#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio {
class StreetView;
}

namespace Tarn::Studio::IntegrationUI {

/// A track of street-view panoramas shown from a street-view asset.
class StreetViewItem : public ItemAssetable {
public:
    StreetViewItem() { itemType = kItemTypeStreetView; }

    TARN_DOCUMENT_TYPE(StreetViewItem)
    TARN_DOCUMENT_KIND(StreetViewItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "StreetView"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;

    /// The viewer that shows the track, or null while none does; set by the viewer.
    StreetView* viewer = nullptr; // not owned
};

class StreetViewItemTypeFactory final : public KindTypeFactory<StreetViewItemTypeFactory, StreetViewItem> {
public:
    static constexpr const char* kName = "StreetViewItem";
};

} // namespace Tarn::Studio::IntegrationUI
