#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;

/// The inspector of a graph node: identity, position, weight, transit type (which fixes the
/// transit constraint and weight) and constraint; for a transit node its joints with their
/// directions and the nodes it can be joined to.
class EditableGraphNodeItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    GraphNodeItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
