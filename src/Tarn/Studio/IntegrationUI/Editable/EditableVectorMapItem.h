#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class VectorMapItem;

/// The inspector of a vector-map item: identity and vector-map asset, transform, tint colour.
class EditableVectorMapItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    VectorMapItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
