#pragma once

#include "Tarn/Studio/IntegrationUI/Editable/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class Project;

/// The inspector of the project (shown when nothing is selected): identifiers, the coordinate
/// reference system edited in two steps (edit, then apply through a confirm box that records an
/// undoable conversion), the base-map source and opacity, the sync identifiers and the locales.
class EditableProject : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Project* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
