#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class AppendixARModel;

/**
 * The inspector of a model item's AR appendix (section "AR"): class id (pending bit 0x10), the
 * object configuration rows and the state machine (pending bit 0x100). Edits are written in
 * place (no history entry).
 */
class EditableAppendixARModel : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    AppendixARModel* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
