#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <math/vec3.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * "Move By": an offset typed as the coordinate fields take it, east and north and, when a third
 * number is given, the height ("2, 3" or "2, 3, 0.5"). Confirm (or Enter in the field) stays
 * disabled while the text does not read; on Confirmed the selection moves by it as one history
 * entry (MoveSelectionBy).
 */
class ConfirmBoxDelegatorMoveBy : public ConfirmBoxDelegatorBase {
public:
    void onRender() override;
    void onClose(int result) override;
    bool isConfirmEnabled() override { return valid; }
    void resolveButtons(int* result, bool confirmPressed, bool cancelPressed) override;
    const char* title() override { return "Move By"; }
    const char* icon() override { return kIconTranslate; }

    /// Reads the text again into `offset` (scene axes) and `valid`.
    void parse();

    std::string text;
    filament::math::double3 offset{0.0};
    bool valid = false;
    /// Set by Enter in the field: the box closes as confirmed in the frame after.
    bool entered = false;
};

/// Opens the Move By box for the current project's selection.
void OpenMoveByBox();

} // namespace Tarn::Studio::IntegrationUI
