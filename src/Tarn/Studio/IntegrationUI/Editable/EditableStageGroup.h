#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class StageGroup;

/// The inspector of a stage group: its identity block.
class EditableStageGroup : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    StageGroup* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
