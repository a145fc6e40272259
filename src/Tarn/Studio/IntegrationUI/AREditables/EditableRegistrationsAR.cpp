// The inspectors and configuration editor windows of the AR kinds.

#include "Tarn/Studio/IntegrationUI/AREditables/EditableRegistrationsAR.h"

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARModelMultiple.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAudioARItem.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableCourseAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableIndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableInfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditablePOIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditablePOIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditablePathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableTourAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableVideoARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableRegistration.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorBase.h"

namespace Tarn::Studio::IntegrationUI {

void RegisterEditablesAR() {
    // The initialiser of a function-local static runs on the first call only, which is what keeps
    // the registrations from being repeated. The language also makes that first run thread-safe.
    static const bool registered = [] {
        // The template arguments read as registry, kind, inspector. The registry decides whether
        // the inspector serves one object or a multiple selection.
        RegisterForKind<EditableRegistry, AppendixARProject, EditableAppendixARProject>();
        RegisterForKind<EditableRegistry, AppendixARStage, EditableAppendixARStage>();
        RegisterForKind<EditableRegistry, AppendixARModel, EditableAppendixARModel>();
        // The same kind appears in both registries with two different inspector classes. It is the
        // only kind this function gives a multiple-selection inspector.
        RegisterForKind<EditableMultipleRegistry, AppendixARModel,
                        EditableAppendixARModelMultiple>();
        RegisterForKind<EditableRegistry, AppendixARCustomRange, EditableAppendixARCustomRange>();
        RegisterForKind<EditableRegistry, IndicatorConfigAR, EditableIndicatorConfigAR>();
        RegisterForKind<EditableRegistry, POIConfigAR, EditablePOIConfigAR>();
        RegisterForKind<EditableRegistry, PathFinderConfigAR, EditablePathFinderConfigAR>();
        // Called for its effect alone, as the result is dropped. The three configuration kinds
        // registered above each need this second line, so a new configuration kind takes an entry
        // in both places.
        GetViewTypeEditor<IndicatorConfigAR>();
        GetViewTypeEditor<POIConfigAR>();
        GetViewTypeEditor<PathFinderConfigAR>();
        // The value only gives the static something to be initialised with. Nothing tests it, and
        // the cast to void below avoids a warning about an unused variable.
        return true;
    }();
    (void)registered;
}

void RegisterAREditables(EditablePOIStyleAR::DefaultAtlas defaultAtlas) {
    // Stands outside the guarded block so that it takes effect on each call. If the first call
    // passes null and a second passes a function, the second skips the registrations but still
    // installs the function; a later null removes it again.
    EditablePOIStyleAR::SetDefaultAtlas(defaultAtlas);
    // This flag is separate from the one in RegisterEditablesAR, so neither function runs or
    // blocks the other. The lambda captures nothing, which keeps the registrations independent of
    // the atlas passed in.
    static const bool registered = [] {
        RegisterForKind<EditableRegistry, VideoARItem, EditableVideoARItem>();
        RegisterForKind<EditableRegistry, AudioARItem, EditableAudioARItem>();
        RegisterForKind<EditableRegistry, InfoPanelARItem, EditableInfoPanelARItem>();
        RegisterForKind<EditableRegistry, CourseAR, EditableCourseAR>();
        RegisterForKind<EditableRegistry, TourAR, EditableTourAR>();
        RegisterForKind<EditableRegistry, POIStyleAR, EditablePOIStyleAR>();
        // Only the three item kinds get a multiple-selection inspector here; courses, tours and
        // the POI style have the single one alone. A new item kind that should support both needs
        // a line in each registry.
        RegisterForKind<EditableMultipleRegistry, VideoARItem, EditableVideoARItemMultiple>();
        RegisterForKind<EditableMultipleRegistry, AudioARItem, EditableAudioARItemMultiple>();
        RegisterForKind<EditableMultipleRegistry, InfoPanelARItem,
                        EditableInfoPanelARItemMultiple>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI
