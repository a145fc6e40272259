#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class AppendixARCustomRange;

/**
 * The inspector of a custom-range appendix (section "AR"): the geometry item that is the owner's
 * custom range, chosen among the semantic-area shapes that contain the owner.
 */
class EditableAppendixARCustomRange : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    AppendixARCustomRange* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
