#pragma once

#include "Tarn/Studio/IntegrationUI/Dialogs/TitledConfirmBox.h"

namespace Tarn::Studio::IntegrationUI {

/// A position typed as three numbers ("Jump To..").
class ConfirmBoxDelegatorTranslation : public TitledConfirmBox<ConfirmBoxDelegatorTranslation> {
public:
    using TitledConfirmBox::TitledConfirmBox;

    void onRender() override;

    double translation[3] = {0.0, 0.0, 0.0};
};

} // namespace Tarn::Studio::IntegrationUI
