/*
 * Sets up a stage, derives its visibility from its own flag and its group, and works off pending
 * changes in update.
 */
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

namespace Tarn::Studio::IntegrationUI {

Stage::Stage() : currentByKind(16) {
    itemType = kItemTypeStage;
    currentByKind.max_load_factor(0.5f);
}

bool Stage::isHidden() const {
    return (state & kHidden) != 0 || (stageGroup != nullptr && stageGroup->isHidden());
}

void Stage::initialize() { CreateNode(); }

void Stage::RenumberLayers() {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // An empty slot still uses up its number: with layers A, null, B, the indices are 0 and 2.
        if (layers[i] != nullptr) layers[i]->SetIndex(static_cast<std::int32_t>(i));
    }
}

void Stage::update() {
    if ((pending & kPendingLayerOrder) != 0) {
        pending &= ~kPendingLayerOrder;
        MarkChanged();
        RenumberLayers();
    }
    if ((pending & kPendingClipRange) != 0) {
        pending &= ~kPendingClipRange;
        MarkChanged();
        ForwardClipRange();
    }
    if ((pending & kPendingElevation) != 0) {
        pending &= ~kPendingElevation;
        MarkChanged();
        ApplyElevation();
        // Runs again after the elevation step even if the clip-range step above has just run, so
        // the range is forwarded after the elevation is applied.
        ForwardClipRange();
    }
}

} // namespace Tarn::Studio::IntegrationUI
