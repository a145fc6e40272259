#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class GraphEdgeItem;

/// The inspector of a graph edge: identity, direction and weight, derived from and written to
/// the edge's two weights.
class EditableGraphEdgeItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    GraphEdgeItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
