#pragma once

#include "Tarn/Studio/IntegrationUI/Dialogs/TitledConfirmBox.h"

#include <string>

namespace Tarn::Studio::IntegrationUI {

/// After an import into a project without a coordinate reference system, of a file that names
/// the projected system its positions are in: take that system as the project's (the positions,
/// taken as they are, then lie in it with the origin at its zero).
class PopupTakeFileCRS : public TitledConfirmBox<PopupTakeFileCRS> {
public:
    PopupTakeFileCRS(std::string title, std::string icon, Callback callback, std::string system)
        : TitledConfirmBox(std::move(title), std::move(icon), std::move(callback)),
          system(std::move(system)) {}

    void onRender() override;

    /// The label of the system offered ("[EPSG:5186] Korea 2000 / Central Belt 2010").
    std::string system;
};

} // namespace Tarn::Studio::IntegrationUI
