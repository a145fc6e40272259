#pragma once

#include <cstdint>

#include <math/vec2.h>

#include "Tarn/Studio/IntegrationUI/Document/AxisConvention.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/SurveyItem.h"

namespace Tarn {
class Node;
namespace Studio {
class StreetView;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * A track of street-view panoramas shown from a street-view asset. Its item node carries the
 * street-view mark and a plain node, `viewerRoot`, whose transform carries the file's axes
 * (`coordinate`, not saved) into the scene's; the viewer of the track hangs under it.
 *
 * Pending bits: 0x20 the stage's vertical range, 0x40 the arrow size, 0x80 the viewer
 * transform; the range and the arrow size go to the viewer. A changed asset closes the viewer
 * and opens the file again when the asset is usable.
 */
class StreetViewItem : public SurveyItem {
public:
    static constexpr std::uint32_t kPendingRange = 0x20;
    static constexpr std::uint32_t kPendingArrowSize = 0x40;
    static constexpr std::uint32_t kPendingTransform = 0x80;

    StreetViewItem() { itemType = kItemTypeStreetView; }
    ~StreetViewItem() override;

    TARN_DOCUMENT_TYPE(StreetViewItem)
    TARN_DOCUMENT_KIND(StreetViewItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "StreetView"; }
    /// Creates the item node (pickable, takes input, street-view mark) and `viewerRoot` under it.
    void initialize() override;
    /// Applies the pending range, arrow size and viewer transform.
    void update() override;
    /// Marks the range pending.
    void onStageClipRangeChanged() override { pending |= kPendingRange; }
    /// The viewer has the track's file open.
    bool canFocus() const override;
    /**
     * Without a selected panorama, centres the main view's manipulator on the viewer; with one,
     * puts the main view's camera just behind the panorama's camera looking along it, and
     * centres the other views (up to four) on it with the main view's elevation, distance and
     * yaw.
     */
    void focusCamera() override;
    /// The viewer's track centre carried into the world by the viewer's transform.
    filament::math::double3 worldCenter() const override;
    filament::math::float3 worldCenterF() const override;

    Node* GetViewerRoot() const { return mViewerRoot; }
    /// The stage's vertical range as last applied: elevation plus the clip range.
    filament::math::float2 GetVerticalRange() const { return mVerticalRange; }

    /// The viewer that shows the track (owned through the engine context; made by initialize,
    /// under `viewerRoot`). Its group callbacks name the item's layer and the project's current
    /// layer; its style callback gives the markers the layer's colour.
    StreetView* viewer = nullptr;
    std::int32_t coordinate = kAxisScene;
    filament::math::float2 arrowSize{0.0001f, 0.05f};

private:
    Node* mViewerRoot = nullptr; // owned through the item node's context
    filament::math::float2 mVerticalRange{0.0f, 0.0f};
};

class StreetViewItemTypeFactory final
    : public KindTypeFactory<StreetViewItemTypeFactory, StreetViewItem> {
public:
    static constexpr const char* kName = "StreetViewItem";
};

} // namespace Tarn::Studio::IntegrationUI
