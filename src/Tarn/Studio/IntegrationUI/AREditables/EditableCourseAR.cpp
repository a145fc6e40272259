/*
 * Draws a course's inspector and the list of its linked models. Property edits go straight into
 * the course and raise a pending bit, with all the switches sharing one. The list runs through
 * RenderArrayEditor, which gets the element count and three callbacks; these receive the course as
 * user data and note the element they last handled in modelsCursor. The count covers all entries,
 * and ShowModel holds back those that are not live.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableCourseAR.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ArrayEditor.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// The list editor walks the linked objects in order: `modelsCursor` follows the element it asks
// about, so the row and the removal work on the element just filtered.
bool ShowModel(int index, void* userData) {
    auto* course = static_cast<CourseAR*>(userData);
    course->modelsCursor = static_cast<std::size_t>(index);
    // A hidden course fails this test for every index, so its list shows no elements. The size is
    // checked before the entry is read.
    return !course->isHidden() && course->modelsCursor < course->models.size() &&
           IsLiveEntry(course->models[course->modelsCursor]);
}

void RemoveModel(int index, void* userData) {
    auto* course = static_cast<CourseAR*>(userData);
    const auto at = static_cast<std::size_t>(index);
    if (at >= course->models.size()) return;
    course->models.erase(course->models.begin() + static_cast<std::ptrdiff_t>(at));
    // The index now means the element that followed: removing 1 from A, B, C leaves A, C with the
    // cursor on C. After removing the last element the cursor equals the size, one past the end.
    course->modelsCursor = at;
}

// Expects an index that ShowModel has accepted, as only the range is checked again before the
// entry is used.
void ModelRow(int index, void* userData) {
    auto* course = static_cast<CourseAR*>(userData);
    const auto at = static_cast<std::size_t>(index);
    if (at >= course->models.size()) return;
    course->modelsCursor = at;
    Identifiable* model = course->models[at];
    const Item* item = model->asItem();
    const char* icon = item != nullptr ? ItemKindRegistry::Icon(item->itemType) : nullptr;
    char text[512];
    // The id in the text tells objects with equal names apart. Objects that are not items have no
    // icon, and a text over 511 bytes is cut.
    std::snprintf(text, sizeof text, "  %s  %s (#%d)", icon != nullptr ? icon : "",
                  model->displayName(), model->GetId());
    // The row spans the panel up to the list's remove button at the panel's right end.
    const float width = ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() -
                        ImGui::GetStyle().ItemSpacing.x;
    // With 300 available, a frame height of 20 and a spacing of 8, the row is 272 wide. The floor
    // of 1 keeps the width positive in a very narrow panel. Without an owner the row is drawn but
    // a click selects nothing.
    if (ImGuiEx::SelectableRow(text, false, 0, ImVec2(std::max(width, 1.0f), 0.0f)) &&
        course->GetOwner() != nullptr) {
        course->GetOwner()->selection.Select(model);
    }
}

} // namespace

void EditableCourseAR::RenderCourseModels(CourseAR& course) {
    ArrayEditorOptions options;
    options.filter = ShowModel;
    options.remove = RemoveModel;
    options.renderElement = ModelRow;
    options.userData = &course;
    // The count is taken before the editor runs, so an index can outrun the list once an element
    // is removed; the callbacks therefore check the range themselves.
    RenderArrayEditor(&course.models, LocalizedLabel("Models"),
                      static_cast<int>(course.models.size()), options);
}

void EditableCourseAR::render(TypeBase* object, bool) {
    CourseAR* course = AsCourseAR(dynamic_cast<Identifiable*>(object));
    if (course == nullptr) return;
    target = course;
    EditableScope scope(course);
    if (!CollapsingHeaderLocalized("CourseAR", true)) return;
    RenderIdentityHeader(course, true);
    if (CollapsingHeaderLocalized("Properties", true)) {
        // Equal limits of 0 mean no limits to ImGui, so the value can also be dragged below zero,
        // by 1.0 for each pixel.
        if (ImGui::DragFloat(Localize("Next Range"), &course->nextRange, 1.0f, 0.0f, 0.0f,
                             "%.3f")) {
            course->pending |= CourseAR::kPendingNextRange;
        }
        // The address of x is handed over as the start of the colour's components, which must
        // therefore lie one after another in memory.
        if (ImGuiEx::ColorPickerButton(Localize("Color"), &course->color.x, false)) {
            course->pending |= CourseAR::kPendingColor;
        }
        bool switched = ImGui::Checkbox(Localize("Indoor"), &course->activeIndoor);
        if (ImGui::Checkbox(Localize("Turn Spot"), &course->activeTurnSpot)) {
            // The Next Step box is not drawn while Turn Spot is off, so a value left on could not
            // be cleared by hand. Ticking Turn Spot again does not bring Next Step back.
            if (!course->activeTurnSpot) course->activeNextStep = false;
            switched = true;
        }
        if (course->activeTurnSpot) {
            // |= evaluates its right side in every case; a short-circuiting || would leave the
            // checkbox undrawn in a frame where an earlier switch changed.
            switched |= ImGui::Checkbox(Localize("Next Step"), &course->activeNextStep);
        }
        switched |= ImGui::Checkbox(Localize("Ground"), &course->activeGround);
        if (switched) course->pending |= CourseAR::kPendingSwitches;
    }
    RenderCourseModels(*course);
    RenderAppendices(course);
}

} // namespace Tarn::Studio::IntegrationUI
