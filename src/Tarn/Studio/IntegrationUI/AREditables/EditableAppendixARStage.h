#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class AppendixARStage;

/**
 * The inspector of a stage's AR appendix: the stage's own configurations ("(use global config)"
 * clears one) and its base-map, image-based light and height-field assets. Choices are written
 * in place (no history entry).
 */
class EditableAppendixARStage : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    AppendixARStage* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
