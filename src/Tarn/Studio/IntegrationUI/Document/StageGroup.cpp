#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

namespace {
// Updates the object and its appendices. An appendix's own pending bits ask for its host's visit;
// only an appendix that watches other objects asks for the next frame's visit again.
void UpdateWithAppendices(Identifiable& object) {
    object.ClearVisitDue();
    object.update();
    bool watching = false;
    for (Appendix* appendix : object.GetAppendices()) {
        appendix->update();
        watching = watching || appendix->watchesOthers();
    }
    if (watching) {
        object.RequestVisit();
    }
}

bool IsLive(const Identifiable& object) { return object.isEnabled() && object.isActive(); }
} // namespace

StageGroup::StageGroup() { itemType = kItemTypeStageGroup; }

bool StageGroup::isHidden() const {
    return (state & kHidden) != 0 || (stageGroup != nullptr && stageGroup->isHidden());
}

void StageGroup::initialize() { CreateNode(); }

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
        mOwner->pending |= Project::kPendingStructure;
    }
}

void StageGroup::UpdateItems(Layer& layer, const Walk& walk) {
    for (Item* item : layer.items) {
        if (item == nullptr) {
            continue;
        }
        // A new locale gives every POI work (its label text), a changed asset every asset
        // item (its poll); anything else asks through its visit mark.
        const bool work = item->IsVisitDue() ||
                          (walk.localeChanged && item->itemType == kItemTypePOI) ||
                          (walk.assetsChanged && item->isItemAssetable());
        // A disabled or hidden item keeps its mark until it is live again.
        if (work && IsLive(*item)) {
            UpdateWithAppendices(*item);
        }
    }
}

void StageGroup::UpdateTree() { UpdateTree(false, false); }

void StageGroup::UpdateTree(bool everything, bool assetsChanged) {
    const std::int32_t locale = LocaleConfig::Current().primary;
    const bool localeChanged = locale != mTreeLocale;
    mTreeLocale = locale;
    UpdateTree(Walk{everything, localeChanged, assetsChanged});
}

void StageGroup::UpdateTree(const Walk& walk) {
    const bool all = walk.All();
    if ((!all && !IsVisitDue()) || !IsLive(*this)) {
        return;
    }
    // Cleared before the children: work they raise during this walk marks the path again.
    UpdateWithAppendices(*this);
    for (StageGroupable* child : children) {
        if (StageGroup* group = child->asStageGroup()) {
            group->UpdateTree(walk);
            continue;
        }
        Stage* stage = child->asStage();
        if (stage == nullptr || (!all && !stage->IsVisitDue()) || !IsLive(*stage)) {
            continue;
        }
        UpdateWithAppendices(*stage);
        for (Layer* layer : stage->layers) {
            if ((!all && !layer->IsVisitDue()) || !IsLive(*layer)) {
                continue;
            }
            UpdateWithAppendices(*layer);
            UpdateItems(*layer, walk);
        }
    }
}

std::vector<Stage*> StagesInTree(const Project* project) {
    std::vector<Stage*> stages;
    if (project == nullptr || project->root == nullptr) return stages;
    std::vector<StageGroupable*> stack(project->root->children.rbegin(),
                                       project->root->children.rend());
    while (!stack.empty()) {
        StageGroupable* node = stack.back();
        stack.pop_back();
        // Dead objects and the hidden-by-undo ones (state bit 0x10) are not in the tree.
        if (!ReferenceInfo::IsAlive(node) || (node->state & 0x10u) != 0) continue;
        if (Stage* stage = node->asStage()) stages.push_back(stage);
        else if (StageGroup* group = node->asStageGroup())
            stack.insert(stack.end(), group->children.rbegin(), group->children.rend());
    }
    return stages;
}

} // namespace Tarn::Studio::IntegrationUI
