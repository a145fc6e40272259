#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleOf.h"

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;

/**
 * The inspector of several graph nodes: a chosen transit type and a weight go to the selected
 * nodes whose value differs. Unlike the single-node inspector, the transit type brings no
 * constraint or weight of its own.
 */
class EditableGraphNodeItemMultiple : public EditableMultipleOf<GraphNodeItem> {
public:
    void render(TypeBase* project, bool flag) override;

    float weight = 1.0f;
    int transitType = 0; ///< 0: "*" (mixed); i + 1: table entry i

protected:
    void resetShown() override;
};

} // namespace Tarn::Studio::IntegrationUI
