#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class PointCloudItem;
struct PointCloudDisplayPreference;

/**
 * The inspector of a point-cloud item: identity and point-cloud asset, the file's axis
 * convention and centring, the display settings of the 3-D views ("main") and of the plan views
 * ("blueprint"), and the transform (closed at first) with the paste-transform action. Whether
 * the Transform section is open decides, each frame it is drawn, whether the gizmo may take a
 * point cloud (PointCloudItem::TransformSectionOpen).
 */
class EditablePointCloudItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    /// The display-settings fields of one record; each edit raises changeFlag on the item.
    static void RenderDisplayPreference(PointCloudItem* item, PointCloudDisplayPreference* record,
                                        unsigned changeFlag);

    PointCloudItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
