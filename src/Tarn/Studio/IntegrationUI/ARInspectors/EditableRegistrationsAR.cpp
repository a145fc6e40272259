// The inspectors and configuration editor windows of the AR kinds.

#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableRegistrationsAR.h"

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableAppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableAppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableAppendixARModelMultiple.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableAppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableAppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableAudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableCourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableIndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableInfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditablePOIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditablePOIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditablePathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableTourAR.h"
#include "Tarn/Studio/IntegrationUI/ARInspectors/EditableVideoARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableRegistration.h"
#include "Tarn/Studio/IntegrationUI/Editable/ViewTypeEditorBase.h"

namespace Tarn::Studio::IntegrationUI {

// Fills the single-object and the multiple-selection registries for the AR project, its appendices
// and the configuration kinds. The work sits in the initialiser of a function-local static, so the
// first call does it, concurrent first calls wait for it, and later calls find it done. An
// exception inside would leave the static uninitialised, and the next call would run the whole
// list again.
void RegisterEditablesAR() {
    static const bool registered = [] {
        RegisterForKind<EditableRegistry, AppendixARProject, EditableAppendixARProject>();
        RegisterForKind<EditableRegistry, AppendixARStage, EditableAppendixARStage>();
        RegisterForKind<EditableRegistry, AppendixARModel, EditableAppendixARModel>();
        // The model appendix goes into two registries: the line above covers one selected object,
        // this one a selection of several. The other kinds in this function have no entry for
        // several objects here.
        RegisterForKind<EditableMultipleRegistry, AppendixARModel,
                        EditableAppendixARModelMultiple>();
        RegisterForKind<EditableRegistry, AppendixARCustomRange, EditableAppendixARCustomRange>();
        RegisterForKind<EditableRegistry, IndicatorConfigAR, EditableIndicatorConfigAR>();
        RegisterForKind<EditableRegistry, POIConfigAR, EditablePOIConfigAR>();
        RegisterForKind<EditableRegistry, PathFinderConfigAR, EditablePathFinderConfigAR>();
        // The returned editors are dropped, so these calls are made for their effect alone. There
        // is one for each of the three configuration kinds registered just above; a further
        // configuration kind needs both lines.
        GetViewTypeEditor<IndicatorConfigAR>();
        GetViewTypeEditor<POIConfigAR>();
        GetViewTypeEditor<PathFinderConfigAR>();
        // The value carries no result; it only gives the static something to be initialised with.
        return true;
    }();
    (void)registered;
}

// Covers the AR items, courses, tours and the POI style, under a guard of its own. Despite the
// similar name it neither calls nor is called by RegisterEditablesAR, so a caller that wants the
// full set of inspectors has to call both.
void RegisterAREditables() {
    static const bool registered = [] {
        RegisterForKind<EditableRegistry, VideoARItem, EditableVideoARItem>();
        RegisterForKind<EditableRegistry, AudioARItem, EditableAudioARItem>();
        RegisterForKind<EditableRegistry, InfoPanelARItem, EditableInfoPanelARItem>();
        RegisterForKind<EditableRegistry, CourseAR, EditableCourseAR>();
        RegisterForKind<EditableRegistry, TourAR, EditableTourAR>();
        RegisterForKind<EditableRegistry, POIStyleAR, EditablePOIStyleAR>();
        // Only the three item kinds can be edited as a multiple selection here; courses, tours and
        // the POI style get the single-object inspector alone.
        RegisterForKind<EditableMultipleRegistry, VideoARItem, EditableVideoARItemMultiple>();
        RegisterForKind<EditableMultipleRegistry, AudioARItem, EditableAudioARItemMultiple>();
        RegisterForKind<EditableMultipleRegistry, InfoPanelARItem,
                        EditableInfoPanelARItemMultiple>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI
