#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class Layer;

/// The inspector of a layer: identity, its layer type (read-only) and its hint.
class EditableLayer : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Layer* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
