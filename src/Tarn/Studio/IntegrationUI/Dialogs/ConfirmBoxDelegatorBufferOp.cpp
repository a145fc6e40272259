/*
 * Lets the user edit the parameters of a buffer operation and starts it on confirmation. Each
 * frame the widgets write straight into `parameters`, so there is no separate step that takes the
 * values over. onClose passes them with the opener's target and the selection as it is at that
 * moment, not as it was when the dialog opened.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorBufferOp.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cfloat>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace {

void Caption(const char* key) { ImGui::Text(" %s", Localize(key)); }

/// A combo of three names, shown as they are, over a value from 1 to 3.
void StyleCombo(const char* id, const char* const (&names)[3], std::int32_t& value) {
    // Values count from 1, the names from 0: value 3 shows names[2]. A value outside 1 to 3 gives
    // an empty preview and no selected row, and stays until the user picks one.
    const int index = value - 1;
    if (!ImGuiEx::BeginCombo(id, index >= 0 && index < 3 ? names[index] : "")) return;
    for (int i = 0; i < 3; ++i) {
        if (ImGuiEx::SelectableRow(names[i], i == index)) value = i + 1;
    }
    ImGuiEx::EndPopupFramed();
}

} // namespace

void ConfirmBoxDelegatorBufferOp::onRender() {
    static constexpr const char* kEndCaps[] = {"END_CAP_ROUND", "END_CAP_BUTT", "END_CAP_SQUARE"};
    static constexpr const char* kJoins[] = {"JOINT_ROUND", "JOINT_MITER", "JOINT_BEVEL"};
    static constexpr const char* kQualities[] = {"SEGMENT_QUALITY_LOW", "SEGMENT_QUALITY_MEDIUM",
                                                 "SEGMENT_QUALITY_HIGH"};
    // A width of -FLT_MIN stretches each item to the right edge; it must be popped again below.
    ImGui::PushItemWidth(-FLT_MIN);
    Caption("Distance");
    ImGui::DragFloat("##input.distance", &parameters.distance, 0.1f, -32.0f, 32.0f, "%.3f");
    Caption("End Cap Style");
    StyleCombo("##input.end-cap-style", kEndCaps, parameters.endCapStyle);
    Caption("Joint Style");
    StyleCombo("##input.joint-style", kJoins, parameters.joinStyle);
    Caption("Segment Quality");
    StyleCombo("##input.segment-quality", kQualities, parameters.segmentQuality);
    ImGui::Checkbox(Localize("Outline"), &parameters.outline);
    ImGui::Checkbox(Localize("Single-Sided"), &parameters.singleSided);
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorBufferOp::onClose(int result) {
    if (result != Confirmed) return;
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr) return;
    // Copied by value, so the list handed over stays the same even if the project's selection
    // changes during the operation.
    const std::vector<Identifiable*> selection = project->selection.selectedList;
    BufferShapes(target, selection, parameters);
}

} // namespace Tarn::Studio::IntegrationUI
