/*
 * Draws two fields shared by a selection of point clouds and sends an edit to all of them. The
 * shown values belong to the inspector and are not read from the items, so they stay as last set
 * until resetShown() puts them back. begin() has to come first: when it gives no project nothing
 * is drawn, and otherwise end() closes the frame.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditablePointCloudItemMultiple.h"

#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {
constexpr const char* kPointCloudsEdit = "PointCloud - Edit";
} // namespace

void EditablePointCloudItemMultiple::resetShown() {
    origin = -1;
    centralize = false;
}

void EditablePointCloudItemMultiple::render(TypeBase* object, bool flag) {
    Project* current = begin(object, "PointCloudItem");
    if (current == nullptr) return;
    ImGui::PushID("pointcloud.coordinate.system");
    if (CollapsingHeaderLocalized(Localize("Coordinate System"), true)) {
        int chosen = origin;
        if (AxisConventionCombo(Localize("Origin"), &chosen, "*")) {
            origin = chosen;
            // A negative choice is kept for display but writes nothing, so -1 never reaches an
            // item's coordinate from here.
            if (chosen >= 0)
                EditFieldOfMany(items, &PointCloudItem::coordinate, origin, false,
                                PointCloudItem::kPendingCoordinate, kPointCloudsEdit);
        }
        if (ImGui::Checkbox(Localize("Centralize"), &centralize)) {
            EditFieldOfMany(items, &PointCloudItem::centralize, centralize, false,
                            PointCloudItem::kPendingCentralize, kPointCloudsEdit);
        }
    }
    ImGui::PopID();
    end(current, flag);
}

} // namespace Tarn::Studio::IntegrationUI
