/*
 * Draws the fields of a labeling template and its remove button. The class ID and the colour go
 * through the commit helpers, while elevation and size are taken out of the item's transform and
 * written back as a whole matrix.
 */
#include "Tarn/Studio/IntegrationUI/Editable/LabelingTemplates.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/TRS.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {
constexpr const char* kAnnotationEdit = "Annotation - Edit";
}

void RenderClassIdAndElevation(AnnotationItem* item) {
    if (item == nullptr) return;
    std::string classId = item->classId;
    const bool edited = ImGuiEx::InputText(LocalizedLabel("ClassID"), &classId);
    CommitField(item, &item->classId, classId, edited, 0x10u, kAnnotationEdit);

    Tarn::Impl::TRS trs;
    trs.fromMatrix(item->transform());
    bool touched = false;
    auto track = [&] {
        // Must run right after each widget, since ImGui answers for the last item. It covers the
        // start, each change and the end of an edit, so idle frames never rebuild the matrix.
        touched = touched || ImGui::IsItemActivated() || ImGui::IsItemEdited() ||
                  ImGui::IsItemDeactivatedAfterEdit();
    };
    ImGuiEx::DragDouble(LocalizedLabel("Elevation"), &trs.translation.y, 0.01f, 0.0f, 0.0f, "%.3f");
    track();
    ImGuiEx::DragDouble3(LocalizedLabel("Size"), &trs.scale.x, 0.01f, 0.0f, 0.0f, "%.3f");
    track();
    if (touched) item->setTransform(trs.toMatrix());

    filament::math::float4 color = item->color;
    const bool picked = ImGuiEx::ColorPickerButton(LocalizedLabel("Color"), &color.x, true, 0.0f,
                                                   ImGuiColorEditFlags(0x100348));
    CommitHeldField(item, &item->color, color, picked, 0x80u, kAnnotationEdit);
    char label[160];
    std::snprintf(label, sizeof label, "%s  %s", kIconDelete, Localize("Remove Template"));
    // A width of -FLT_MIN stretches the button to the right edge.
    if (ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f))) {
        if (Project* project = item->GetOwner()) {
            auto& templates = project->annotationPrototypes;
            // std::remove closes the gap and erase cuts the tail: {a, item, b} becomes {a, b}. A
            // list without the item stays as it is.
            templates.erase(std::remove(templates.begin(), templates.end(), item), templates.end());
            // Cleared whichever template was current, so it cannot keep pointing at the one
            // removed.
            project->labelingTemplate = nullptr;
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI
