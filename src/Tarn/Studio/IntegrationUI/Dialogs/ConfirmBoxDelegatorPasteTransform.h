#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <math/mat4.h>

#include <functional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * "Paste Transform": a 4 x 4 transform typed or pasted as text, read column-major (the matrix
 * written row by row, translation in the last column), row-major, or as position and quaternion
 * "x y z qw qx qy qz", optionally turned from a z-up into the editor's y-up frame. Confirm stays
 * disabled while the text does not read; the last valid matrix is kept.
 */
class ConfirmBoxDelegatorPasteTransform : public ConfirmBoxDelegatorBase {
public:
    enum Layout : int { ColumnMajor = 0, RowMajor = 1, PositionQuaternion = 2 };
    using Callback = std::function<void(ConfirmBoxDelegatorPasteTransform&, int)>;

    explicit ConfirmBoxDelegatorPasteTransform(Callback callback);

    void onRender() override;
    void onClose(int result) override;
    bool isConfirmEnabled() override { return valid; }
    const char* title() override { return "Paste Transform"; }
    const char* icon() override { return kIconCopy; }

    /// Reads the text again with the current layout and z-up.
    void parse();

    std::string text;
    filament::math::mat4 matrix;
    int layout = ColumnMajor;
    bool zUp = true;
    bool valid = false;

private:
    Callback mCallback;
};

} // namespace Tarn::Studio::IntegrationUI
