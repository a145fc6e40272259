#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/Registerable.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class TypeBase;

/// A multi-selection inspector: draws the selected objects of its kind of the project it is
/// given. Registered like EditableBase; the base draws nothing.
class EditableMultipleBase : public Registerable<EditableMultipleBase> {
public:
    virtual void render(TypeBase* project, bool flag) {}

    /// Draws, for each appendix of the object in list order, the multi-selection inspector of
    /// the appendix's kind (when it has one) with the project and the flag.
    static void RenderAppendicesMultiple(Identifiable* object, TypeBase* project, bool flag);

protected:
    ~EditableMultipleBase() = default;
};

} // namespace Tarn::Studio::IntegrationUI
