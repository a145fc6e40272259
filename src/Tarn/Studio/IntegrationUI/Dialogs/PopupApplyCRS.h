#pragma once

#include "Tarn/Studio/IntegrationUI/Dialogs/TitledConfirmBox.h"

namespace Tarn::Studio::IntegrationUI {

/// After a change of the project's coordinate reference system: convert the existing
/// coordinates to it, or keep their positions.
class PopupApplyCRS : public TitledConfirmBox<PopupApplyCRS> {
public:
    using TitledConfirmBox::TitledConfirmBox;

    void onRender() override;

    bool convert = true;
};

} // namespace Tarn::Studio::IntegrationUI
