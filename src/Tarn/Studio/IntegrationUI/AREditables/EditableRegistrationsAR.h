#pragma once

namespace Tarn::Studio::IntegrationUI {

// The AR expansion's inspector registrations, each made once (later calls do nothing), during
// static initialisation like the kinds' (ARModel/ARRegistrations.h).

/// The inspectors of the appendices and configurations and the configurations' editor windows.
void RegisterEditablesAR();
/// The inspectors of the AR items (single and multiple selection), of courses and tours and of
/// the POI style, where their kinds have none yet (after the item kinds are registered).
void RegisterAREditables();

} // namespace Tarn::Studio::IntegrationUI
