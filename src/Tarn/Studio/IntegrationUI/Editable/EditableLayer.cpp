/*
 * Draws the inspector of one layer and writes a chosen hint back as a field edit; any other object
 * draws nothing.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableLayer.h"

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

void EditableLayer::render(TypeBase* object, bool) {
    auto* layer = dynamic_cast<Layer*>(object);
    if (layer == nullptr) return;
    target = layer;
    EditableScope scope(layer);
    if (CollapsingHeaderLocalized("Layer", true)) RenderIdentityHeader(layer, true);
    if (CollapsingHeaderLocalized("Properties", true)) {
        // The type is passed by value and no result is read, so this row cannot change the layer.
        LayerTypeField(LocalizedLabel("Layer Type"), layer->layerType);
        // The combo edits this copy, and the layer is written only when it reports a choice.
        int hint = layer->hint;
        if (EnumCombo(EnumTable::LayerHint, LocalizedLabel("Hint"), &hint)) {
            EditField(layer, &layer->hint, std::int32_t(hint), Layer::kPendingHint, "Layer - Edit");
        }
    }
    RenderAppendices(layer);
}

} // namespace Tarn::Studio::IntegrationUI
