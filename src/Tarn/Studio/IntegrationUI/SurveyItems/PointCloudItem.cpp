/*
 * Shows one point-cloud file through four scene nodes and keeps their settings, parents and
 * transform in step with the item. The work of a frame runs through update in a fixed order: a
 * changed asset drops the old nodes, the file is read once AwaitAssetFile allows it, node 0 is
 * cloned for the other views, and only then are parents, preferences and the root's transform
 * brought up to date. Changes travel as bits in pending, so code that alters a setting has to mark
 * its bit for the nodes to follow.
 */
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"

#include <cmath>

#include <math/mat4.h>

#include "Tarn/Scene/Context.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Core/AssignChanged.h"
#include "Tarn/Core/TransformBox.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

constexpr std::uint32_t kViewMasks[PointCloudItem::kNodeCount] = {1, 2, 4, 8};
/// The views of a screen group select nodes by bits 16-23 of their visibility mask.
constexpr std::uint32_t kViewBitShift = 16;
constexpr std::uint32_t kViewBits = 0xFFu << kViewBitShift;

// Replaces only bits 16 to 23 and keeps the rest of the mask: views 4 sets bit 18 (0x40000) and
// clears the other seven view bits.
void SetViewMask(PointCloud& node, std::uint32_t views) {
    node.setVisibilityMask((node.getVisibilityMask() & ~kViewBits) | (views << kViewBitShift));
}

/// The fitted vertical range: the cloud's height rounded outwards to halves.
float2 FittedRange(const Box& bounds) {
    // Doubling before the rounding gives steps of 0.5: heights from -1.3 to 2.1 become floor(-2.6)
    // / 2 = -1.5 and ceil(4.2) / 2 = 2.5, so the range encloses the box.
    const double low = bounds.center.y - bounds.halfExtent.y;
    const double high = bounds.center.y + bounds.halfExtent.y;
    return float2(float(std::floor(2.0 * low) / 2.0), float(std::ceil(2.0 * high) / 2.0));
}

} // namespace

bool& PointCloudItem::TransformSectionOpen() {
    static bool open = false;
    return open;
}

PointCloudItem::~PointCloudItem() {
    DestroyPointClouds();
    if (mCloudRoot != nullptr) {
        mCloudRoot->destroy();
        mCloudRoot = nullptr;
    }
}

void PointCloudItem::initialize() {
    CreateAssetItemNode();
    Context* context = EngineContext();
    // A repeated call keeps the existing root; a new one has no axis conversion yet, so its
    // transform is marked pending.
    if (mCloudRoot == nullptr && mNode != nullptr && context != nullptr) {
        mCloudRoot = new Node(*context); // registered with, and destroyed by, the context
        mCloudRoot->setParent(mNode);
        pending |= kPendingTransform;
    }
}

PointCloud* PointCloudItem::GetPointCloud(int index) const {
    return index >= 0 && index < kNodeCount ? mPointClouds[index] : mPointClouds[0];
}

bool PointCloudItem::HasPointClouds() const {
    for (PointCloud* node : mPointClouds) {
        if (node == nullptr) return false;
    }
    return true;
}

void PointCloudItem::DestroyPointClouds() {
    // The clones share node 0's data: they go first, node 0 last.
    for (int i = kNodeCount - 1; i >= 0; --i) {
        if (mPointClouds[i] != nullptr) {
            mPointClouds[i]->destroy();
            mPointClouds[i] = nullptr;
        }
    }
}

void PointCloudItem::BuildPointClouds() {
    Context* context = EngineContext();
    if (context == nullptr) {
        return;
    }
    PointCloud* first = context->createPointCloud(assetReference.asset->path.string());
    // A failed read leaves all four entries null, and as AwaitAssetFile has ended its wait, no new
    // attempt follows until the asset reference changes again.
    if (first == nullptr) {
        return;
    }
    mPointClouds[0] = first;
    SetViewMask(*first, kViewMasks[0]);
    for (int i = 1; i < kNodeCount; ++i) {
        mPointClouds[i] = first->clone();
        // A clone that fails leaves its entry null; HasPointClouds is then false and update
        // attaches none of the nodes.
        if (mPointClouds[i] != nullptr) {
            SetViewMask(*mPointClouds[i], kViewMasks[i]);
        }
    }
    const float2 range = FittedRange(localBounds());
    for (PointCloudDisplayPreference* preference : {&main, &blueprint}) {
        FitPreference(*preference, range, first->loadSettings.fitHint);
    }
    pending |= kPendingMain | kPendingBlueprint;
}

void PointCloudItem::FitPreference(PointCloudDisplayPreference& preference, float2 range,
                                   bool fitHint) {
    if (!preference.fitOnLoad) {
        return;
    }
    preference.clipRangeY = range;
    preference.colormapRange = range;
    if (fitHint) {
        preference.pointSize = 2.0f;
        preference.opacity = 1.0f;
        preference.useDepthTest = true;
    }
}

void PointCloudItem::Apply(const PointCloudDisplayPreference& preference, PointCloud& node) const {
    const Stage* onStage = stage();
    PointCloudMaterialParameters& p = node.parameters;
    // Each assignment below runs whatever the earlier ones gave, as |= does not short-circuit;
    // apply is called only when at least one value differed.
    bool changed = false;
    // Limited to 0..10 because the shift works on 32 bits: quality 1 gives 2,097,152 points, 10
    // gives 2^30, and a shift of 12 would already give 0.
    const int quality =
            preference.quality < 0 ? 0 : (preference.quality > 10 ? 10 : preference.quality);
    changed |= AssignChanged(node.loadSettings.pointBudget, std::uint32_t(1048576u) << quality);
    changed |= AssignChanged(p.pointSize, preference.pointSize);
    changed |= AssignChanged(p.opacity, preference.opacity);
    changed |= AssignChanged(p.baseColor, preference.color);
    changed |= AssignChanged(p.clipRangeX, preference.clipRangeX);
    changed |= AssignChanged(p.clipRangeZ, preference.clipRangeZ);
    changed |= AssignChanged(p.colormapRange, preference.colormapRange);
    changed |= AssignChanged(p.baseColorFactor, preference.useOverrideColor);
    changed |= AssignChanged(p.colormapFactor, preference.useColormap);
    changed |= AssignChanged(p.opacityClamp, preference.useDepthTest);
    changed |= AssignChanged(p.useRoundedPoint, preference.useRoundedPoint);
    changed |= AssignChanged(node.loadSettings.showCellBoxes, preference.divisionBoundingBox);
    changed |= AssignChanged(p.clipOffset,
                             float3(0.0f, onStage != nullptr ? onStage->elevation : 0.0f, 0.0f));
    // Without a stage the preference's own range is used, which also keeps a null onStage from
    // being dereferenced.
    const bool own = preference.useOverrideClipRangeY || onStage == nullptr;
    changed |= AssignChanged(p.clipRangeY, own ? preference.clipRangeY : onStage->clipRangeY);
    if (changed) {
        p.apply();
    }
}

void PointCloudItem::ApplyCloudTransform() {
    if (mCloudRoot == nullptr) {
        return;
    }
    mat4 translation;
    const PointCloud* first = mPointClouds[0];
    if (centralize && first != nullptr) {
        const Box box = first->getLocalBounds();
        const double3& c = box.center;
        const double3& e = box.halfExtent;
        // An all-zero box counts as empty and gets no centring, only the axis conversion.
        if (e.x != 0.0 || e.y != 0.0 || e.z != 0.0) {
            // The offset is in the file's axes. With Y up, centre 10 and half extent 4 it is 4 -
            // 10 = -6, which moves the bottom from 6 to 0; with kAxisUpDown it is -4 - 10 = -14,
            // which brings the upper end, 14, to 0 instead.
            const double s = (coordinate & kAxisUpDown) != 0 ? -1.0 : 1.0;
            const double3 offset = (coordinate & kAxisZUp) == 0
                                           ? double3(-c.x, s * e.y - c.y, -c.z)
                                           : double3(-c.x, -c.y, s * e.z - c.z);
            translation = mat4::translation(offset);
        }
    }
    // The translation stands on the right, so it acts first, on file coordinates, and the axis
    // conversion follows.
    mCloudRoot->setTransform(AxisConversion(coordinate, kAxisScene) * translation);
}

void PointCloudItem::update() {
    const bool changed = assetReference.pollChanged();
    if (changed) {
        DestroyPointClouds();
    }
    if (AwaitAssetFile(changed)) {
        BuildPointClouds();
    }
    if (assetReference.isValid() && HasPointClouds()) {
        const bool visible = assetReference.asset->isVisible();
        for (PointCloud* node : mPointClouds) {
            // A hidden cloud is detached, not destroyed, so showing it again needs no new read.
            if (visible) {
                if (node->getParent() != mCloudRoot) node->setParent(mCloudRoot);
            } else if (node->getParent() != nullptr) {
                node->setParent(nullptr);
            }
        }
    }
    // The bit is consumed even when node 0 is missing; BuildPointClouds sets it again for the
    // nodes it makes.
    if (Consume(kPendingMain) && mPointClouds[0] != nullptr) {
        Apply(main, *mPointClouds[0]);
    }
    if (Consume(kPendingBlueprint)) {
        for (int i = 1; i < kNodeCount; ++i) {
            if (mPointClouds[i] != nullptr) Apply(blueprint, *mPointClouds[i]);
        }
    }
    if (Consume(kPendingTransform)) {
        ApplyCloudTransform();
    }
}

Box PointCloudItem::localBounds() const {
    if (mPointClouds[0] == nullptr) {
        return Box{};
    }
    const mat4 transform = mCloudRoot != nullptr ? mCloudRoot->getTransform() : mat4();
    return TransformBox(mPointClouds[0]->getLocalBounds(), transform);
}

} // namespace Tarn::Studio::IntegrationUI
