/*
 * Ties the AR kinds to the classes that edit them, in one registry for a single selected object
 * and another for a multiple selection. The function has to be called before an editor for these
 * kinds is looked up, and calling it again does nothing.
 */
#include "Tarn/Studio/IntegrationUI/AR/ARItemRegistrations.h"

#include "Tarn/Studio/IntegrationUI/AR/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/AR/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/AR/EditableAudioARItem.h"
#include "Tarn/Studio/IntegrationUI/AR/EditableCourseAR.h"
#include "Tarn/Studio/IntegrationUI/AR/EditableInfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/AR/EditablePOIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/AR/EditableTourAR.h"
#include "Tarn/Studio/IntegrationUI/AR/EditableVideoARItem.h"
#include "Tarn/Studio/IntegrationUI/AR/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/AR/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/AR/TourAR.h"
#include "Tarn/Studio/IntegrationUI/AR/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableRegistration.h"

namespace Tarn::Studio::IntegrationUI {

void RegisterAREditables() {
    // The initializer of a function-local static runs once even when threads race, so no pair is
    // registered twice.
    static const bool registered = [] {
        RegisterForKind<EditableRegistry, VideoARItem, EditableVideoARItem>();
        RegisterForKind<EditableRegistry, AudioARItem, EditableAudioARItem>();
        RegisterForKind<EditableRegistry, InfoPanelARItem, EditableInfoPanelARItem>();
        RegisterForKind<EditableRegistry, CourseAR, EditableCourseAR>();
        RegisterForKind<EditableRegistry, TourAR, EditableTourAR>();
        RegisterForKind<EditableRegistry, POIStyleAR, EditablePOIStyleAR>();
        // Video, audio and info panel items also get a multiple-selection editor here; courses,
        // tours and POI styles do not.
        RegisterForKind<EditableMultipleRegistry, VideoARItem, EditableVideoARItemMultiple>();
        RegisterForKind<EditableMultipleRegistry, AudioARItem, EditableAudioARItemMultiple>();
        RegisterForKind<EditableMultipleRegistry, InfoPanelARItem,
                        EditableInfoPanelARItemMultiple>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI
