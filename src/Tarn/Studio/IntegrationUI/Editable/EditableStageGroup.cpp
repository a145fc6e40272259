/*
 * Draws the identity header and the appendices of a stage group.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableStageGroup.h"

#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

void EditableStageGroup::render(TypeBase* object, bool) {
    // The cast gives null for a null object and for another type, so both return with target still
    // on the group drawn before.
    auto* group = dynamic_cast<StageGroup*>(object);
    if (group == nullptr) return;
    target = group;
    EditableScope scope(group);
    if (CollapsingHeaderLocalized("StageGroup", true)) RenderIdentityHeader(group, true);
    RenderAppendices(group);
}

} // namespace Tarn::Studio::IntegrationUI
