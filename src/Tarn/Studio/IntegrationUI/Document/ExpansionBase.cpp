/*
 * Offers the default stage preset to the preset table each time an expansion is constructed.
 */
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"

#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"

namespace Tarn::Studio::IntegrationUI {

ExpansionBase::ExpansionBase() { RegisterStagePreset("Stage (Default)", DefaultStagePresetText()); }

} // namespace Tarn::Studio::IntegrationUI
