/*
 * Draws the inspector of one point cloud: its asset, coordinate settings, two sets of display
 * preferences and its transform. Both preference sets go through RenderDisplayPreference, which is
 * told the record to edit and the change flag to report. The small helpers above it copy a field,
 * let ImGui edit the copy and hand the result to the edit functions. Drawing also has an effect
 * outside the item, as the state of the Transform section is stored for the gizmo.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditablePointCloudItem.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/AssetItemRows.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kPointCloudEdit = "PointCloud - Edit";

using filament::math::float2;

// Returns true only on the draw in which the box was toggled and the edit was sent.
bool SwitchPointCloud(PointCloudItem* item, const char* key, bool* field,
                      std::uint32_t changeFlag) {
    bool value = *field;
    if (!ImGui::Checkbox(LocalizedLabel(key), &value)) return false;
    EditField(item, field, value, changeFlag, kPointCloudEdit);
    return true;
}

// Called on each draw of the row, so CommitField also sees the draws without a change, marked by
// edited being false.
void Drag(PointCloudItem* item, const char* key, float* field, float min, float max,
          std::uint32_t changeFlag) {
    float value = *field;
    const bool edited = ImGui::DragFloat(LocalizedLabel(key), &value, 0.01f, min, max, "%.3f");
    CommitField(item, field, value, edited, changeFlag, kPointCloudEdit);
}

void Range(PointCloudItem* item, const char* key, float2* field, std::uint32_t changeFlag) {
    // DragFloatRange2 wants two separate floats, so the pair is unpacked here and rebuilt for the
    // commit. Moving one end therefore writes both as a single value.
    float range[2] = {field->x, field->y};
    const bool edited = ImGui::DragFloatRange2(LocalizedLabel(key), &range[0], &range[1], 0.5f,
                                               -300.0f, 300.0f, "%.3f");
    CommitField(item, field, float2{range[0], range[1]}, edited, changeFlag, kPointCloudEdit);
}

} // namespace

// Draws the rows for one of the item's two preference records. record must belong to item, since
// edits are made in the item's name. All fields of a record share one change flag, 0x10 for main
// and 0x20 for blueprint, so the flag tells which record changed but not which field.
void EditablePointCloudItem::RenderDisplayPreference(PointCloudItem* item,
                                                     PointCloudDisplayPreference* record,
                                                     unsigned changeFlag) {
    Drag(item, "PointSize", &record->pointSize, 0.1f, 4.0f, changeFlag);
    Drag(item, "Opacity", &record->opacity, 0.0f, 1.0f, changeFlag);
    SwitchPointCloud(item, "OverrideClipRangeY", &record->useOverrideClipRangeY, changeFlag);
    // The range row is drawn only while its switch is on. Turning the switch off hides the row but
    // leaves the stored range, which is shown again later.
    if (record->useOverrideClipRangeY) Range(item, "ClipRangeY", &record->clipRangeY, changeFlag);
    int quality = record->quality;
    if (EnumCombo(EnumTable::Quality, LocalizedLabel("Quality"), &quality)) {
        EditField(item, &record->quality, std::int32_t(quality), changeFlag, kPointCloudEdit);
    }
    filament::math::float4 color = record->color;
    // Passing &color.x gives the picker the components as a float array, and it edits the copy
    // rather than the record.
    const bool picked = ImGuiEx::ColorPickerButton(LocalizedLabel("Color"), &color.x, true, 0.0f,
                                                   ImGuiColorEditFlags(0x100348));
    CommitHeldField(item, &record->color, color, picked, changeFlag, kPointCloudEdit);
    SwitchPointCloud(item, "OverrideColor", &record->useOverrideColor, changeFlag);
    SwitchPointCloud(item, "RoundedPoint", &record->useRoundedPoint, changeFlag);
    SwitchPointCloud(item, "Colormap", &record->useColormap, changeFlag);
    if (record->useColormap) Range(item, "ColormapRange", &record->colormapRange, changeFlag);
    SwitchPointCloud(item, "DepthTest", &record->useDepthTest, changeFlag);
    SwitchPointCloud(item, "DivisionBoundingBox", &record->divisionBoundingBox, changeFlag);
}

void EditablePointCloudItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<PointCloudItem*>(object);
    if (item == nullptr) return;
    target = item;
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("PointCloudItem", true)) {
        RenderIdentityHeader(item, true);
        RenderAssetRow(item, kAssetPointCloud);
    }
    if (CollapsingHeaderLocalized("Coordinate System", true)) {
        int origin = item->coordinate;
        // The combo works on a copy, and the item is written only when it reports a choice.
        if (AxisConventionCombo(Localize("Origin"), &origin, nullptr)) {
            EditField(item, &item->coordinate, std::int32_t(origin),
                      PointCloudItem::kPendingCoordinate, kPointCloudEdit);
        }
        bool centralize = item->centralize;
        if (ImGui::Checkbox(Localize("Centeralize"), &centralize)) {
            EditField(item, &item->centralize, centralize, PointCloudItem::kPendingCentralize,
                      kPointCloudEdit);
        }
    }
    if (CollapsingHeaderLocalized("Preference (main)", true)) {
        // Both preference sections draw rows with the same labels. Without a separate id scope for
        // each, rows such as PointSize would share one ImGui id and clash when both are open.
        ImGui::PushID("main");
        RenderDisplayPreference(item, &item->main, 0x10u);
        ImGui::PopID();
    }
    if (CollapsingHeaderLocalized("Preference (blueprint)", true)) {
        ImGui::PushID("blueprint");
        RenderDisplayPreference(item, &item->blueprint, 0x20u);
        ImGui::PopID();
    }
    // The gizmo takes a point cloud only while this section is open.
    const bool transformOpen = CollapsingHeaderLocalized("Transform", false);
    // Written on each draw, open or closed, so closing the section withdraws the point cloud from
    // the gizmo again. The flag is reached through the class, not the item, so it is shared by all
    // point clouds.
    PointCloudItem::TransformSectionOpen() = transformOpen;
    if (transformOpen) {
        InputTransform(item);
        PasteItemTransformButton(item);
    }
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
