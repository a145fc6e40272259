/*
 * Draws the inspector of one vector-map item: identity and asset, transform, then colour. The
 * colour is edited on a copy and handed to CommitHeldField, while InputTransform is given the item
 * itself. An object of another type returns early and leaves target as it was.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableVectorMapItem.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/AssetItemRows.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

void EditableVectorMapItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<VectorMapItem*>(object);
    if (item == nullptr) return;
    target = item;
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("VectorMapItem", true)) {
        RenderIdentityHeader(item, true);
        RenderAssetRow(item, kAssetVectorMap);
    }
    if (CollapsingHeaderLocalized("Transform", true)) InputTransform(item);
    if (CollapsingHeaderLocalized("Preference", true)) {
        filament::math::float4 color = item->color;
        // The picker gets the address of the first component and works on the float4 as
        // consecutive floats.
        const bool picked = ImGuiEx::ColorPickerButton(LocalizedLabel("Color"), &color.x, true,
                                                       0.0f, ImGuiColorEditFlags(0x100348));
        // Called on every frame the section is open, also when picked is false.
        CommitHeldField(item, &item->color, color, picked, 0x10u, "VectorMap - Edit");
    }
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
