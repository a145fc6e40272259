/*
 * Draws the property panel of a course and writes edits straight into it. Each changed group of
 * properties sets a bit in the course's pending mask, so other code can tell what has to be
 * applied. The models section lists live links, selects a model on click and unlinks one through
 * the course's own toggleModel.
 */
#include "Tarn/Studio/IntegrationUI/AR/EditableCourseAR.h"

#include <cstdio>

#include <imgui.h>

#include "Tarn/Studio/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/AR/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/ItemKindRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyWidgets.h"
#include "Tarn/Studio/Localize.h"

namespace Tarn::Studio::IntegrationUI {

void EditableCourseAR::render(TypeBase* object, bool) {
    // Anything but an exact CourseAR, null included, comes back as null and draws nothing.
    CourseAR* course = AsCourseAR(dynamic_cast<Identifiable*>(object));
    if (course == nullptr) return;
    target = course;
    EditableScope scope(course);
    if (!CollapsingHeaderLocalized("CourseAR", true)) return;
    RenderIdentityHeader(course, true);
    if (CollapsingHeaderLocalized("Properties", true)) {
        // Equal minimum and maximum mean no limits for DragFloat, so negative values can be
        // entered as well.
        if (ImGui::DragFloat(Localize("Next Range"), &course->nextRange, 1.0f, 0.0f, 0.0f, "%.3f")) {
            course->pending |= CourseAR::kPendingNextRange;
        }
        if (ImGuiEx::ColorPickerButton(Localize("Color"), &course->color.x, false)) {
            course->pending |= CourseAR::kPendingColor;
        }
        bool switched = ImGui::Checkbox(Localize("Indoor"), &course->activeIndoor);
        if (ImGui::Checkbox(Localize("Turn Spot"), &course->activeTurnSpot)) {
            // Next Step depends on Turn Spot: switching the latter off clears it, and its checkbox
            // below is then not drawn.
            if (!course->activeTurnSpot) course->activeNextStep = false;
            switched = true;
        }
        if (course->activeTurnSpot) {
            // The compound assignment always evaluates its right side, so the checkbox is drawn
            // even when switched is already true.
            switched |= ImGui::Checkbox(Localize("Next Step"), &course->activeNextStep);
        }
        switched |= ImGui::Checkbox(Localize("Ground"), &course->activeGround);
        if (switched) course->pending |= CourseAR::kPendingSwitches;
    }
    if (CollapsingHeaderLocalized("Models", true) && !course->isHidden()) {
        // The removal waits until the loop is done, because erasing inside it would shift the
        // entries still to be drawn.
        Identifiable* unlinked = nullptr;
        for (std::size_t i = 0; i < course->models.size(); ++i) {
            Identifiable* model = course->models[i];
            if (!IsLiveEntry(model)) continue;
            // The index makes the ID of each row unique; otherwise all the "x" buttons would share
            // one.
            ImGui::PushID(static_cast<int>(i));
            const Item* item = model->asItem();
            const char* icon = item != nullptr ? ItemKindRegistry::Icon(item->itemType) : "";
            // snprintf cuts a longer label to 511 characters and still terminates it.
            char text[512];
            std::snprintf(text, sizeof text, "  %s  %s (#%d)", icon != nullptr ? icon : "",
                          model->displayName(), model->GetId());
            if (ImGui::SmallButton("x")) unlinked = model;
            ImGui::SameLine();
            if (ImGui::Selectable(text, false) && course->GetOwner() != nullptr) {
                course->GetOwner()->selection.Select(model);
            }
            ImGui::PopID();
        }
        if (unlinked != nullptr) course->toggleModel(unlinked);
    }
    RenderAppendices(course);
}

} // namespace Tarn::Studio::IntegrationUI
