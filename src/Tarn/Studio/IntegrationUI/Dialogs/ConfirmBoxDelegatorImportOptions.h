#pragma once

#include "Tarn/Studio/IntegrationUI/Dialogs/TitledConfirmBox.h"

namespace Tarn::Studio::IntegrationUI {

/// How an imported project merges into the current one: append (1) or upsert (2).
class ConfirmBoxDelegatorImportOptions : public TitledConfirmBox<ConfirmBoxDelegatorImportOptions> {
public:
    enum Mode : int { Append = 1, Upsert = 2 };
    using TitledConfirmBox::TitledConfirmBox;

    void onRender() override;

    int mode = Append;
};

} // namespace Tarn::Studio::IntegrationUI
