#pragma once

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixAR.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The inspector of a model item's AR appendix (section "AR"): class id (pending bit 0x10), the
 * object configuration rows and the state machine (pending bit 0x100). Edits are written in
 * place (no history entry).
 */
class EditableAppendixARModel : public EditableAppendixAR<AppendixARModel> {
protected:
    void renderAppendix(AppendixARModel& appendix) override;
};

} // namespace Tarn::Studio::IntegrationUI
