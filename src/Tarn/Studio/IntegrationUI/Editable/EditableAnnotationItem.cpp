/*
 * Draws the inspector of an annotation and writes its edits back. Each frame, render copies a
 * field, lets a widget change the copy and hands both to a commit helper together with a flag
 * telling whether the widget changed it. An object of another kind, or null, draws nothing and
 * leaves target as it was.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableAnnotationItem.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include <imgui.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {

void EditableAnnotationItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<AnnotationItem*>(object);
    if (item == nullptr) return;
    target = item;
    // Declared before the first section so that it covers all widgets up to the end of render.
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("AnnotationItem", true)) RenderIdentityHeader(item, true);
    if (CollapsingHeaderLocalized("Properties", true)) {
        std::string classId = item->classId;
        const bool edited = ImGuiEx::InputText(LocalizedLabel("ClassID"), &classId);
        CommitField(item, &item->classId, classId, edited, 0x10u, "Annotation - Edit");
        filament::math::float4 color = item->color;
        // The picker gets the address of the first component and works on the four floats of the
        // local copy.
        const bool picked = ImGuiEx::ColorPickerButton(LocalizedLabel("Color"), &color.x, true,
                                                       0.0f, ImGuiColorEditFlags(0x100348));
        CommitHeldField(item, &item->color, color, picked, 0x80u, "Annotation - Edit");
    }
    if (CollapsingHeaderLocalized("Transform", true)) InputTransform(item);
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
