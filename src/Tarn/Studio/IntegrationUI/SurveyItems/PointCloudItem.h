#pragma once

#include <array>
#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/AxisConvention.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/SurveyItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudDisplayPreference.h"

namespace Tarn {
class Node;
class PointCloud;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * A point cloud shown from a point-cloud asset in four views: node 0 is read from the file and
 * drawn in view 1 with the `main` settings; nodes 1 to 3 are clones of it drawn in views 2, 4
 * and 8 with the `blueprint` settings. The nodes hang under `cloudRoot`, whose transform
 * carries the file's axes (`coordinate`) into the scene's and, with `centralize`, puts the
 * cloud's footprint centre at the item's origin and its bottom at 0.
 *
 * Pending bits: 0x10 apply `main`, 0x20 apply `blueprint`, 0x40 and 0x80 recompute the cloud
 * transform.
 */
class PointCloudItem : public SurveyItem {
public:
    static constexpr std::uint32_t kPendingMain = 0x10;
    static constexpr std::uint32_t kPendingBlueprint = 0x20;
    /// The file's axes (`coordinate`), or `centralize`, changed.
    static constexpr std::uint32_t kPendingCoordinate = 0x40;
    static constexpr std::uint32_t kPendingCentralize = 0x80;
    static constexpr std::uint32_t kPendingTransform = kPendingCoordinate | kPendingCentralize;

    static constexpr int kNodeCount = 4;

    PointCloudItem() { itemType = kItemTypePointCloud; }
    ~PointCloudItem() override;

    TARN_DOCUMENT_TYPE(PointCloudItem)
    TARN_DOCUMENT_KIND(PointCloudItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "PointCloud"; }
    /// Creates the item's scene node (pickable, takes input) and `cloudRoot` under it.
    void initialize() override;
    /**
     * On a change of the asset: drops the four nodes and, when the asset can be shown, reads
     * node 0 and clones the other three; a preference still marked `fitOnLoad` takes its
     * vertical clip and colour-map ranges from the cloud (rounded outwards to halves). Then
     * attaches the nodes and applies the pending settings and transform.
     */
    void update() override;
    /// Marks `main` and `blueprint` pending.
    void onStageClipRangeChanged() override { pending |= kPendingMain | kPendingBlueprint; }
    /// While the inspector's Transform section is open (the process-wide switch below).
    bool isTransformable() const override { return TransformSectionOpen(); }
    bool showsSelectionBox() const override { return true; }
    /// Node 0's box carried through `cloudRoot`'s transform; all zero without nodes.
    Box localBounds() const override;

    /// Node 0 to 3; any other index gives node 0.
    PointCloud* GetPointCloud(int index) const;
    /// All four nodes exist.
    bool HasPointClouds() const;
    Node* GetCloudRoot() const { return mCloudRoot; }

    /**
     * What a new item does to a preference that fits on load: clip range Y and colour-map range
     * become the cloud's height range, and a node with its fit hint set is shown opaque (point
     * size 2, opacity 1, depth test). A preference read from a file (fitOnLoad clear) is kept.
     */
    static void FitPreference(PointCloudDisplayPreference& preference, filament::math::float2 range,
                              bool fitHint);

    /// Set by the point-cloud inspector while its Transform section is expanded.
    static bool& TransformSectionOpen();

    PointCloudDisplayPreference main;
    PointCloudDisplayPreference blueprint = PointCloudDisplayPreference::Blueprint();
    std::int32_t coordinate = kAxisScene;
    bool centralize = false;

private:
    void DestroyPointClouds();
    void BuildPointClouds();
    void Apply(const PointCloudDisplayPreference& preference, PointCloud& node) const;
    void ApplyCloudTransform();

    std::array<PointCloud*, kNodeCount> mPointClouds{}; // owned
    Node* mCloudRoot = nullptr;                         // owned
};

class PointCloudItemTypeFactory final
    : public KindTypeFactory<PointCloudItemTypeFactory, PointCloudItem> {
public:
    static constexpr const char* kName = "PointCloudItem";
};

} // namespace Tarn::Studio::IntegrationUI
