/*
 * Answers questions about an object's place in the stage-group tree by following stageGroup
 * upwards and comparing with the owner's root and current stage. VisitParent hands the same link
 * to RequestVisit, which marks the path to the top.
 */
#include "Tarn/Studio/IntegrationUI/Document/StageGroupable.h"

#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

namespace Tarn::Studio::IntegrationUI {

bool StageGroupable::isEnabledInHierarchy() const {
    for (const StageGroupable* object = this; object != nullptr; object = object->stageGroup) {
        if (!object->isEnabled()) {
            return false;
        }
    }
    return true;
}

bool StageGroupable::isInDocument() const {
    if (!Statable::isInDocument()) {
        return false;
    }
    if (stageGroup == nullptr) {
        return mOwner != nullptr && mOwner->root == this;
    }
    return stageGroup->isInDocument();
}

bool StageGroupable::IsParentOfCurrentStage() const {
    const StageGroup* group = asStageGroup();
    if (group == nullptr || mOwner == nullptr) {
        return false;
    }
    const Stage* current = mOwner->selection.currentStage;
    return current != nullptr && current->stageGroup == group;
}

bool StageGroupable::IsTopLevel() const {
    return mOwner != nullptr && stageGroup != nullptr && stageGroup == mOwner->root;
}

Statable* StageGroupable::VisitParent() const { return stageGroup; }

bool StageGroupable::IsRootGroup() const { return isStageGroup() && stageGroup == nullptr; }

// With stage S in group B, B in A and A under the root, S and B both give A. The root, or a stage
// directly in it, gives the root itself. A stage without a group gives null; without an owner the
// climb ends at the topmost group.
StageGroup* StageGroupable::TopLevelGroup() {
    StageGroup* group = asStageGroup();
    if (group == nullptr) {
        group = stageGroup;
    }
    const StageGroup* root = mOwner != nullptr ? mOwner->root : nullptr;
    while (group != nullptr && group->stageGroup != nullptr && group->stageGroup != root) {
        group = group->stageGroup;
    }
    return group;
}

} // namespace Tarn::Studio::IntegrationUI
