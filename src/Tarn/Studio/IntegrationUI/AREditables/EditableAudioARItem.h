#pragma once

#include "Tarn/Studio/IntegrationUI/AREditables/ARMultipleEditState.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"

namespace Tarn::Studio::IntegrationUI {

class AudioARItem;

/**
 * The inspectors of AR audio items: asset, transform, the audio rows and the AR ranges; the
 * multiple-selection one edits transform, audio and ranges of every selected audio item.
 * Edits are written into the items with their pending bits; only transforms are commands.
 */
class EditableAudioARItem final : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    AudioARItem* target = nullptr; ///< the object drawn last, not owned
};

class EditableAudioARItemMultiple final : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;

    ARMultipleEditState state;
    AudioConfigAR sharedAudio;
    ObjectConfigAR sharedObject;
};

} // namespace Tarn::Studio::IntegrationUI
