#pragma once

#include "Tarn/Studio/IntegrationUI/AREditables/EditablePOIStyleAR.h"

namespace Tarn::Studio::IntegrationUI {

// The AR expansion's inspector registrations, each made once (later calls do nothing), during
// static initialisation like the kinds' (ARModel/ARRegistrations.h).

/// The inspectors of the appendices and configurations and the configurations' editor windows.
void RegisterEditablesAR();
/// The inspectors of the AR items (single and multiple selection), of courses and tours and of
/// the POI style, where their kinds have none yet (after the item kinds are registered). The POI
/// style's preview shows `defaultAtlas` for an unset or unusable atlas (none when null); each
/// call hands it in again.
void RegisterAREditables(EditablePOIStyleAR::DefaultAtlas defaultAtlas);

} // namespace Tarn::Studio::IntegrationUI
