#pragma once

#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * A member of the stage-group tree: a Stage or a StageGroup. Its parent is the containing
 * group, `stageGroup` (null for the root); `Item`'s parent layer stays null.
 */
class StageGroupable : public ItemNodable {
public:
    TARN_DOCUMENT_TYPE(StageGroupable)
    TARN_DOCUMENT_KIND(StageGroupable)

    const char* kindName() const override { return "StageGroupable"; }

    /// False as soon as the object or one of its parent groups is not enabled.
    bool isEnabledInHierarchy() const override;
    /// Its own state allows it, and it is the owner's root group or sits in a group that
    /// belongs to the document (a removed stage or group has no parent group).
    bool isInDocument() const override;

    /// This object is a StageGroup and the parent group of the owner's current stage.
    bool IsParentOfCurrentStage() const;
    /// The parent group is the owner's root group.
    bool IsTopLevel() const;
    /// This object is a StageGroup without parent group.
    bool IsRootGroup() const;
    /// The group directly under the root that contains this object (itself for such a group).
    StageGroup* TopLevelGroup();
    /// The parent group.
    Statable* VisitParent() const override;

    StageGroup* stageGroup = nullptr; // not owned
};

} // namespace Tarn::Studio::IntegrationUI
