#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleOf.h"

namespace Tarn::Studio::IntegrationUI {

class PointCloudItem;

/// The inspector of several point clouds: a chosen axis convention and the centring switch go
/// to every selected point cloud. The fields start as "*" and unchecked after each change of
/// the selection.
class EditablePointCloudItemMultiple : public EditableMultipleOf<PointCloudItem> {
public:
    void render(TypeBase* project, bool flag) override;

    std::int32_t origin = -1; ///< -1: not chosen
    bool centralize = false;

protected:
    void resetShown() override;
};

} // namespace Tarn::Studio::IntegrationUI
