#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class ModelItem;

/// The inspector of a model item: identity and model asset, transform with the auto-rotation, and the shadow and interaction switches.
class EditableModelItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    ModelItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
