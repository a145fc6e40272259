#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class Stage;

/// The inspector of a stage: identity, per-locale label, clip range, virtual elevation and
/// physical height, and the paste-transform action that transforms every item of the stage.
class EditableStage : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Stage* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
