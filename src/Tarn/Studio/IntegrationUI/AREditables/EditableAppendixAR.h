#pragma once

#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The base of the inspectors of one AR appendix kind: an object of exactly that kind becomes
 * the target and is drawn inside its scope (renderAppendix); anything else draws nothing.
 */
template <class Appendix> class EditableAppendixAR : public EditableBase {
public:
    void render(TypeBase* object, bool) final {
        Appendix* appendix = ExactlyAs<Appendix>(object);
        if (appendix == nullptr) return;
        target = appendix;
        EditableScope scope(appendix);
        renderAppendix(*appendix);
    }

    Appendix* target = nullptr; ///< the object drawn last, not owned

protected:
    /// The appendix's sections.
    virtual void renderAppendix(Appendix& appendix) = 0;
};

} // namespace Tarn::Studio::IntegrationUI
