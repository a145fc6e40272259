#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleOf.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/TransformEditor.h"

namespace Tarn::Studio::IntegrationUI {

class ModelItem;

/**
 * The inspector of several models: the transform editor over the selection, the auto-rotation
 * and the shadow and interaction switches. A chosen auto-rotation or a toggled switch goes to
 * the selected models whose value differs, as one history entry.
 */
class EditableModelItemMultiple : public EditableMultipleOf<ModelItem> {
public:
    void render(TypeBase* project, bool flag) override;

    TransformEditor transform;
    bool castsShadows = false;
    bool receivesShadows = false;
    bool interactable = false;
    int autoRotate = 0; ///< 0: "*" (mixed); i + 1: table entry i
    bool refreshTransform = false;

protected:
    void resetShown() override;
};

} // namespace Tarn::Studio::IntegrationUI
