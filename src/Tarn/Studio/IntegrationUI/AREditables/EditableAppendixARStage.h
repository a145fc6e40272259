#pragma once

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixAR.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The inspector of a stage's AR appendix: the stage's own configurations ("(use global config)"
 * clears one) and its base-map, image-based light and height-field assets. Choices are written
 * in place (no history entry).
 */
class EditableAppendixARStage : public EditableAppendixAR<AppendixARStage> {
protected:
    void renderAppendix(AppendixARStage& appendix) override;
};

} // namespace Tarn::Studio::IntegrationUI
