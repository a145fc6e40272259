#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class ImageItem;

/// The inspector of an image item: identity and texture asset, transform, opacity.
class EditableImageItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    ImageItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
