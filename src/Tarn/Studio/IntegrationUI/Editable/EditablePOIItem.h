#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class POIItem;

/// The inspector of a POI: identity, position, display and full labels, visibility, display
/// mode, destination flag, appendices, then the category picker (which also applies the
/// category's default visibility and display mode).
class EditablePOIItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    POIItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
