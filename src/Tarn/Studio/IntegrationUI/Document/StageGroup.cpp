#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

namespace {
void UpdateWithAppendices(Identifiable& object) {
    object.update();
    for (Appendix* appendix : object.GetAppendices()) {
        appendix->update();
    }
}

bool IsLive(const Identifiable& object) {
    return object.isEnabled() && object.isActive();
}

// True when the item's update would do nothing: no pending bits, no appendices, and a kind whose
// update only consumes pending bits. A POI also re-points its label at the primary locale's
// text, which only matters when that locale changed. Skipping these items without a virtual
// call keeps a frame in which nothing changed cheap.
bool IsQuiet(const Item& item, bool localeChanged) {
    if (item.pending != 0 || !item.GetAppendices().empty()) {
        return false;
    }
    switch (item.itemType) {
    case kItemTypeGeometry:
    case kItemTypeGraphNode:
    case kItemTypeGraphEdge:
    case kItemTypeAnnotation:
        return true;
    case kItemTypePOI:
        return !localeChanged;
    default:
        return false;
    }
}
} // namespace

StageGroup::StageGroup() {
    itemType = kItemTypeStageGroup;
}

bool StageGroup::isHidden() const {
    return (state & kHidden) != 0 || (stageGroup != nullptr && stageGroup->isHidden());
}

void StageGroup::initialize() {
    CreateNode();
}

void StageGroup::update() {
    if ((pending & kPendingRefresh) == 0) {
        return;
    }
    pending &= ~kPendingRefresh;
    MarkChanged();
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->SetIndex(static_cast<std::int32_t>(i));
    }
    // Groups (item type 12) before stages (0); each keeps its order.
    std::stable_sort(children.begin(), children.end(),
                     [](const StageGroupable* a, const StageGroupable* b) {
                         return a->itemType > b->itemType;
                     });
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->SetIndex(static_cast<std::int32_t>(i));
    }
    if (mOwner != nullptr) {
        mOwner->pending |= 0x40u;
    }
}

void StageGroup::UpdateItems(Layer& layer, bool localeChanged) {
    const std::uint64_t epoch = PendingWord::Epoch();
    const bool walked = !localeChanged && epoch == layer.mWalkEpoch &&
                        layer.items.data() == layer.mWalkedData &&
                        layer.items.size() == layer.mWalkedSize;
    if (walked) {
        // No object asked for work since the last full walk: only the items that may have
        // work without asking can have any.
        for (Item* item : layer.mBusyItems) {
            // An item that left the layer without anyone announcing it is not this layer's.
            if (item->GetParent() == &layer && !IsQuiet(*item, false) && IsLive(*item)) {
                UpdateWithAppendices(*item);
            }
        }
        return;
    }
    layer.mBusyItems.clear();
    layer.mWalkEpoch = epoch;
    layer.mWalkedData = layer.items.data();
    layer.mWalkedSize = layer.items.size();
    for (Item* item : layer.items) {
        if (item == nullptr) {
            continue;
        }
        const bool quiet = IsQuiet(*item, false);
        if (!quiet) {
            layer.mBusyItems.push_back(item);
        }
        // A locale change gives the quiet POIs work too (their label text).
        const bool work = !quiet || (localeChanged && item->itemType == kItemTypePOI);
        if (work && IsLive(*item)) {
            UpdateWithAppendices(*item);
        }
    }
}

void StageGroup::UpdateTree() {
    const std::int32_t locale = LocaleConfig::Current().primary;
    const bool localeChanged = locale != mTreeLocale;
    mTreeLocale = locale;
    UpdateTree(localeChanged);
}

void StageGroup::UpdateTree(bool localeChanged) {
    if (!IsLive(*this)) {
        return;
    }
    UpdateWithAppendices(*this);
    for (StageGroupable* child : children) {
        if (StageGroup* group = child->asStageGroup()) {
            group->UpdateTree(localeChanged);
            continue;
        }
        Stage* stage = child->asStage();
        if (stage == nullptr || !IsLive(*stage)) {
            continue;
        }
        UpdateWithAppendices(*stage);
        for (Layer* layer : stage->layers) {
            if (!IsLive(*layer)) {
                continue;
            }
            UpdateWithAppendices(*layer);
            UpdateItems(*layer, localeChanged);
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI
