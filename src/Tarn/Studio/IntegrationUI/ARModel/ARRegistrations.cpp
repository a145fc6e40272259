/*
 * Runs the AR model's registrations in a fixed order. RegisterARItemKinds calls
 * RegisterConfigurationsAR again, which is harmless because each registration takes effect only
 * once.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"

#include "Tarn/Studio/IntegrationUI/ARModel/ARItemRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"

namespace Tarn::Studio::IntegrationUI {

void RegisterARModel() {
    RegisterConfigurationsAR();
    RegisterAppendixARProject();
    RegisterObjectAppendicesAR();
    RegisterARItemKinds();
    RegisterPOIStyleAR();
    RegisterCoursesAndTours();
    RegisterPathFinderConfigAR();
}

} // namespace Tarn::Studio::IntegrationUI
