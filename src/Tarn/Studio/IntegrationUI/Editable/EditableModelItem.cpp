/*
 * Draws the inspector of one model item, with each control working on a copy of the field and
 * passing a change on to EditField. The three switches share the Switch helper, and an object that
 * is not a model draws nothing.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableModelItem.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/AssetItemRows.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kModelEdit = "Model - Edit";

// Draws a checkbox for one flag of the model. The box toggles a copy, so the field still holds its
// old value when EditField is called with the new one.
void Switch(ModelItem* item, const char* key, bool* field, std::uint32_t changeFlag) {
    bool value = *field;
    if (ImGui::Checkbox(LocalizedLabel(key), &value))
        EditField(item, field, value, changeFlag, kModelEdit);
}

} // namespace

void EditableModelItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<ModelItem*>(object);
    if (item == nullptr) return;
    target = item;
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("ModelItem", true)) {
        RenderIdentityHeader(item, true);
        RenderAssetRow(item, kAssetModel);
    }
    if (CollapsingHeaderLocalized("Transform", true)) {
        InputTransform(item);
        int autoRotate = item->autoRotate;
        if (EnumCombo(EnumTable::AutoRotate, LocalizedLabel("Auto Rotate"), &autoRotate)) {
            // The auto-rotation is written with change flag 0, while each switch below has a bit
            // of its own.
            EditField(item, &item->autoRotate, std::int32_t(autoRotate), 0u, kModelEdit);
        }
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        Switch(item, "IsShadowCaster", &item->isShadowCaster, 0x40u);
        Switch(item, "IsShadowReceiver", &item->isShadowReceiver, 0x80u);
        Switch(item, "isInteractable", &item->isInteractable, 0x100u);
    }
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
