#include "Tarn/Studio/IntegrationUI/Document/StreetViewItem.h"

#include <math/mat4.h>

#include "Tarn/Context.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
constexpr std::uint32_t kPendingRange = 0x20;
constexpr std::uint32_t kPendingArrowSize = 0x40;
constexpr std::uint32_t kPendingTransform = 0x80;
} // namespace

StreetViewItem::~StreetViewItem() {
    if (mViewerRoot != nullptr) {
        mViewerRoot->destroy();
        mViewerRoot = nullptr;
    }
}

void StreetViewItem::initialize() {
    if (!CreateAssetItemNode()) {
        return;
    }
    mNode->streetView = 1;
    if (mViewerRoot == nullptr) {
        mViewerRoot = new Node(*EngineContext());   // registered with, and destroyed by, the context
        mViewerRoot->setParent(mNode);
        pending |= kPendingRange | kPendingArrowSize | kPendingTransform;
    }
}

void StreetViewItem::update() {
    assetReference.pollChanged();
    const Stage* onStage = stage();
    if ((pending & kPendingRange) != 0 && onStage != nullptr) {
        Consume(kPendingRange);
        mVerticalRange = filament::math::float2(onStage->elevation + onStage->clipRangeY.x,
                                                onStage->elevation + onStage->clipRangeY.y);
    }
    Consume(kPendingArrowSize);
    if (Consume(kPendingTransform) && mViewerRoot != nullptr) {
        mViewerRoot->setTransform(AxisConversion(coordinate, kAxisScene));
    }
}

} // namespace Tarn::Studio::IntegrationUI
