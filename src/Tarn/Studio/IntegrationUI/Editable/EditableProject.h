#pragma once

#include <functional>

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class Project;

/// The inspector of the project (shown when nothing is selected): identifiers, the coordinate
/// reference system edited in two steps (edit, then apply through a confirm box that records an
/// undoable conversion), the base map, the sync identifiers and the locales.
class EditableProject : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    /// Draws the body of the "Tilemap" section (the base map's source and opacity) and answers
    /// false when no source can be selected (the inspector stops there). The shell installs it,
    /// as the tile map is the application's; without one the section stays empty.
    static std::function<bool()>& BaseMapPanel();

    Project* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
