#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class StreetViewItem;

/// The inspector of a street-view item: identity and street-view asset, the file's axis convention, the arrow size range, the selected panorama's capture and camera, and the transform (closed at first) with the paste-transform action.
class EditableStreetViewItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    StreetViewItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
