/*
 * Draws the inspector of one street-view item, mixing editable fields with rows that are only
 * read. Edits are made on local copies and handed to the edit helpers together with the address of
 * the item's field. The pick rows come from the item's viewer instead and are read again each
 * frame the section is open, so they follow the selected panorama.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableStreetViewItem.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/AssetItemRows.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/StreetView/StreetView.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kStreetViewEdit = "StreetView - Edit";

/// The selected panorama's capture (its timestamp), camera image and camera values.
void PickRows(const StreetViewItem* item) {
    // An item without a viewer and a viewer without a selected panorama both end up as null, and
    // the section then stays empty.
    const StreetView::Object* panorama =
            item->viewer != nullptr ? item->viewer->getSelectedObject() : nullptr;
    if (panorama == nullptr) return;
    ImGui::LabelText(LocalizedLabel("Timestamp"), "%s", panorama->captureName.c_str());
    ImGui::LabelText(LocalizedLabel("Camera"), "%s", panorama->imageName.c_str());
    // The order must match intrinsics, as one index serves both: i = 2 labels intrinsics[2] as
    // "cx".
    const char* const keys[] = {"fx", "fy", "cx", "cy"};
    for (int i = 0; i < 4; ++i) {
        ImGui::LabelText(LocalizedLabel(keys[i]), "%f", panorama->intrinsics[std::size_t(i)]);
    }
}

} // namespace

void EditableStreetViewItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<StreetViewItem*>(object);
    if (item == nullptr) return;
    target = item;
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("StreetViewItem", true)) {
        RenderIdentityHeader(item, true);
        RenderAssetRow(item, kAssetStreetView);
    }
    if (CollapsingHeaderLocalized("Coordinate System", true)) {
        int origin = item->coordinate;
        if (AxisConventionCombo(Localize("Origin"), &origin, nullptr)) {
            // A combo choice is complete within one frame, so EditField is called only when one is
            // made. The drag below can last many frames, and its CommitField is called on each of
            // them with the edited flag.
            EditField(item, &item->coordinate, std::int32_t(origin), 0x80u, kStreetViewEdit);
        }
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        // No outer bounds: each end only stops at the other.
        float range[2] = {item->arrowSize.x, item->arrowSize.y};
        // The speed is per pixel, so at 0.0001 the third decimal shown moves by one after about
        // ten pixels of dragging.
        const bool edited = ImGui::DragFloatRange2(LocalizedLabel("ArrowSize"), &range[0],
                                                   &range[1], 0.0001f, 0.0f, 0.0f, "%.3f");
        CommitField(item, &item->arrowSize, filament::math::float2{range[0], range[1]}, edited,
                    0x40u, kStreetViewEdit);
    }
    if (CollapsingHeaderLocalized("Pick", true)) PickRows(item);
    if (CollapsingHeaderLocalized("Transform", false)) {
        InputTransform(item);
        PasteItemTransformButton(item);
    }
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
