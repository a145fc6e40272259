#pragma once

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixAR.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The inspector of the AR project appendix (section "AR", closed at first): the global indicator,
 * path-finder and POI configurations, each with the button of its editor window, the
 * "Global POI Style" row that opens the POI style window, and the "Miscellaneous" row that
 * opens the window of the navigation app's misc settings. Choices are written in place (no
 * history entry).
 */
class EditableAppendixARProject : public EditableAppendixAR<AppendixARProject> {
protected:
    void renderAppendix(AppendixARProject& appendix) override;
};

} // namespace Tarn::Studio::IntegrationUI
