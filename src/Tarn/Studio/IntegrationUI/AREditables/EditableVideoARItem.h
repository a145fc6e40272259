#pragma once

#include "Tarn/Studio/IntegrationUI/AREditables/ARMultipleEditState.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"

namespace Tarn::Studio::IntegrationUI {

class VideoARItem;

/**
 * The inspectors of AR video items: asset, transform and auto-rotate, size, lock, fit, alpha
 * mask, back face and interactable flag, the audio rows (looping under Properties) and the AR
 * ranges. The multiple-selection one edits transform, auto-rotate, back face, interactable,
 * audio and ranges of every selected video.
 * Edits are written into the items with their pending bits; only transforms are commands.
 */
class EditableVideoARItem final : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    VideoARItem* target = nullptr; ///< the object drawn last, not owned
};

class EditableVideoARItemMultiple final : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;

    ARMultipleEditState state;
    AudioConfigAR sharedAudio;
    ObjectConfigAR sharedObject;
    bool sharedUseBackface = false;
    bool sharedInteractable = false;
    std::int32_t sharedAutoRotate = -1;
};

} // namespace Tarn::Studio::IntegrationUI
