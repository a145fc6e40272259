#pragma once

#include "Tarn/Route/RoutePathConfig.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class PathFinderConfigAR;

/**
 * The option rows of a path-finder configuration (check boxes and drags with their help texts,
 * then the list of layer rules). True in the frame any value changed.
 */
bool RenderPathFinderConfigData(Route::RoutePathConfig& data);

/**
 * The inspector of a path-finder configuration: identity, then the option rows, disabled while
 * the configuration is uneditable. Every edit sets the configuration's pending bit 0x20, which
 * tells the route preview to rebuild its graph.
 */
class EditablePathFinderConfigAR : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    PathFinderConfigAR* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
