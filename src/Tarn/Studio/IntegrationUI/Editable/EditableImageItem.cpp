/*
 * Draws the inspector of one image item, reading its values afresh at each call and writing
 * changes back through the shared field helpers. An object of another type, or null, fails the
 * cast and draws nothing.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableImageItem.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/AssetItemRows.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

void EditableImageItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<ImageItem*>(object);
    if (item == nullptr) return;
    target = item;
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("ImageItem", true)) {
        RenderIdentityHeader(item, true);
        RenderAssetRow(item, kAssetTexture);
    }
    if (CollapsingHeaderLocalized("Transform", true)) InputTransform(item);
    if (CollapsingHeaderLocalized("Properties", true)) {
        // The drag changes this copy, not the item. CommitField gets the copy whether or not it
        // was edited, together with the edited flag, so it runs on each draw while the section is
        // open.
        float opacity = item->opacity;
        const bool edited =
                ImGui::DragFloat(LocalizedLabel("Opacity"), &opacity, 0.01f, 0.0f, 1.0f, "%.3f");
        CommitField(item, &item->opacity, opacity, edited, 0x10u, "Image - Edit");
    }
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
