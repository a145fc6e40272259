#pragma once

#include <typeinfo>

#include "Tarn/Studio/IntegrationUI/AREditables/EditableConfigurationAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"

namespace Tarn::Studio::IntegrationUI {

/// The inspector of a IndicatorConfigAR: its identity, its "Properties" and its appendices.
class EditableIndicatorConfigAR final : public EditableConfigurationAR {
protected:
    std::type_index kind() const override { return typeid(IndicatorConfigAR); }
    const char* section() const override { return "IndicatorConfigAR"; }
};

} // namespace Tarn::Studio::IntegrationUI
