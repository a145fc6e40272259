/*
 * Draws the inspector common to the configuration classes, with the class and section title
 * supplied by a subclass through kind() and section(). The exact type is compared first, because
 * the static_cast after it is unchecked.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableConfigurationAR.h"

#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationAR.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

void EditableConfigurationAR::render(TypeBase* object, bool) {
    if (object == nullptr || object->typeInfo() != kind()) {
        return;
    }
    auto* config = static_cast<ConfigurationAR*>(object);
    target = config;
    EditableScope scope(config);
    if (CollapsingHeaderLocalized(section(), true)) {
        RenderIdentityHeader(config, true);
    }
    // The header is called before the body is tested, so a configuration without a body still
    // shows an empty section.
    if (CollapsingHeaderLocalized("Properties", true) && config->body != nullptr) {
        config->body->render();
    }
    RenderAppendices(config);
}

} // namespace Tarn::Studio::IntegrationUI
