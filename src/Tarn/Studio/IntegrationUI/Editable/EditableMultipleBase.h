#pragma once

#include "Tarn/Studio/IntegrationUI/Editable/Registerable.h"

namespace Tarn::Studio::IntegrationUI {

class TypeBase;

/// A multi-selection inspector: draws the selected objects of its kind of the project it is
/// given. Registered like EditableBase; the base draws nothing.
class EditableMultipleBase : public Registerable<EditableMultipleBase> {
public:
    virtual void render(TypeBase* project, bool flag) {}

protected:
    ~EditableMultipleBase() = default;
};

} // namespace Tarn::Studio::IntegrationUI
