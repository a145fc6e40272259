#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class AnnotationItem;

/// The inspector of an annotation: identity, class id, colour and transform.
class EditableAnnotationItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    AnnotationItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
