/*
 * Gives a new configuration its content by cloning the prototype registered for its concrete type.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationAR.h"

#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationPrototypes.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"

namespace Tarn::Studio::IntegrationUI {

// Defined here, like the destructor, because the header only forward-declares DocumentableBinding
// and unique_ptr needs the complete type to delete it.
ConfigurationAR::ConfigurationAR() = default;

ConfigurationAR::~ConfigurationAR() = default;

void ConfigurationAR::initialize() { body = ConfigurationPrototypes::Instance().Clone(typeInfo()); }

} // namespace Tarn::Studio::IntegrationUI
