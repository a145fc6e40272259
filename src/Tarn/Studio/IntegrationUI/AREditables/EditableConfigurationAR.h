#pragma once

#include <typeindex>

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class ConfigurationAR;

/**
 * The inspector of a configuration of the kind K: a section titled by the kind's name with the
 * identity block (a rename is one undoable history entry), a "Properties" section with the
 * editor of the body (edited in place), then the inspectors of its appendices.
 */
class EditableConfigurationAR : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    ConfigurationAR* target = nullptr; ///< the object drawn last, not owned

protected:
    /// The class the inspector draws and its section title.
    virtual std::type_index kind() const = 0;
    virtual const char* section() const = 0;
};

} // namespace Tarn::Studio::IntegrationUI
