#pragma once

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixAR.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The inspector of a custom-range appendix (section "AR"): the geometry item that is the owner's
 * custom range, chosen among the semantic-area shapes that contain the owner.
 */
class EditableAppendixARCustomRange : public EditableAppendixAR<AppendixARCustomRange> {
protected:
    void renderAppendix(AppendixARCustomRange& appendix) override;
};

} // namespace Tarn::Studio::IntegrationUI
