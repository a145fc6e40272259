/*
 * Answers the dock area names by passing the index straight on to `DockRegionName`.
 */
#include "Tarn/Studio/IntegrationUI/Docking/DockLayoutValues.h"

#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"

namespace Tarn::Studio::IntegrationUI {

const char* DockLayoutValues::DockAreaName(int index) { return DockRegionName(index); }

} // namespace Tarn::Studio::IntegrationUI
