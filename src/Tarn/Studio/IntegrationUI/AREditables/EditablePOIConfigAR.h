#pragma once

#include <typeinfo>

#include "Tarn/Studio/IntegrationUI/AREditables/EditableConfigurationAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"

namespace Tarn::Studio::IntegrationUI {

/// The inspector of a POIConfigAR: its identity, its "Properties" and its appendices.
class EditablePOIConfigAR final : public EditableConfigurationAR {
protected:
    std::type_index kind() const override { return typeid(POIConfigAR); }
    const char* section() const override { return "POIConfigAR"; }
};

} // namespace Tarn::Studio::IntegrationUI
