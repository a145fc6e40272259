#pragma once

#include "Tarn/Core/UUID.h"
#include "Tarn/Studio/IntegrationUI/AREditables/ARMultipleEditState.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"

namespace Tarn::Studio::IntegrationUI {

class InfoPanelARItem;

/**
 * The inspectors of AR info panels: transform, panel type, text and colour (text types), image
 * (image types), header, frame, auto-rotate, frame and border switches, interactable flag, the AR
 * ranges and the state machine. The multiple-selection one edits transform, auto-rotate, ranges
 * and state machine of every selected panel.
 * Edits are written into the items with their pending bits; only transforms are commands.
 */
class EditableInfoPanelARItem final : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    InfoPanelARItem* target = nullptr; ///< the object drawn last, not owned
};

class EditableInfoPanelARItemMultiple final : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;

    ARMultipleEditState state;
    ObjectConfigAR sharedObject;
    std::int32_t sharedAutoRotate = -1;
    UUID sharedFSM;
};

} // namespace Tarn::Studio::IntegrationUI
