/*
 * Carries out the edits made to courses from the tour menu, from link gestures and by removal, and
 * makes them undoable. Removal has a command of its own, which is pushed and then run. The other
 * edits go through a CommandARLinks::Recorder: the tour, course or range is watched first, then
 * changed, then committed, and that order has to be kept. Nodes and link partners come from the
 * selection of the owning project, so an object without an owner gets none.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/CourseCommands.h"

#include <cstdint>
#include <vector>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/RandomColor.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CommandARLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kGenerateCourse = "Course - Generate";

} // namespace

const char* CommandCourseARAddOrRemove<1>::name() const { return Localize("Course - Remove"); }

const char* CommandCourseARAddOrRemove<1>::icon() const { return kIconDelete; }

bool CommandCourseARAddOrRemove<1>::redo() {
    std::vector<ItemReference>& courses = tour->Courses();
    auto found = courses.end();
    // The remembered place is only a hint, used when the course really stands there. The initial
    // kNoIndex exceeds any list size and so leads to the search.
    if (index < courses.size() && courses[index].item == course) {
        found = courses.begin() + std::ptrdiff_t(index);
    } else {
        for (auto it = courses.begin(); it != courses.end(); ++it) {
            if (it->item == course) {
                found = it;
                break;
            }
        }
    }
    if (found != courses.end()) courses.erase(found);
    // Runs even when the course was not in the list, so the course ends up hidden either way.
    course->setHidden(true);
    return true;
}

bool CommandCourseARAddOrRemove<1>::undo() {
    std::vector<ItemReference>& courses = tour->Courses();
    ItemReference reference;
    reference.Set(course);
    // Removing B from [A, B, C] leaves [A, C] with the index still at kNoIndex, so the first undo
    // appends B and remembers 2. The next redo finds B at 2, and the undo after it puts B there
    // again.
    if (index < courses.size()) {
        courses.insert(courses.begin() + std::ptrdiff_t(index), reference);
    } else {
        index = courses.size();
        courses.push_back(reference);
    }
    course->RestoreAuthorVisibility();
    return true;
}

bool RemoveCourseFromTour(CourseAR* course) {
    TourAR* tour = FindTourOfItem(course);
    if (course == nullptr || tour == nullptr) return false;
    // Queued as already applied, so the removal itself is run by the redo below. When the push
    // gives no command, the tour stays untouched.
    auto* command = CommandManager::Get().Push<CommandCourseARAddOrRemove<1>>(
            CommandAction::Applied, tour, course);
    if (command == nullptr) return false;
    command->redo();
    return true;
}

void SetCourseNodesFromSelection(CourseAR* course) {
    if (course == nullptr) return;
    // Cleared before the owner is looked up: a course without a project, or a selection without
    // graph nodes, ends up with no nodes.
    course->graphNodes.clear();
    Project* project = course->GetOwner();
    if (project == nullptr) return;
    for (Identifiable* object : project->selection.selected) {
        if (object != nullptr && object->isGraphNodeItem()) {
            course->graphNodes.push_back(object->asGraphNodeItem());
        }
    }
}

CourseAR* CreateCourseInTour(TourAR* tour) {
    Layer* layer = tour != nullptr ? tour->layer() : nullptr;
    if (layer == nullptr) return nullptr;
    CommandManager& manager = CommandManager::Get();
    // Opened only after the layer check, so no return can leave the batch open. It joins adding
    // the item and filling the course into one history entry.
    manager.BeginBatch(Localize(kGenerateCourse), kIconRoute);
    CommandARLinks::Recorder record;
    record.watchTour(tour);
    // AsCourseAR passes null on, so a refused item skips the whole block below.
    CourseAR* course = AsCourseAR(CreateItemInLayer(layer, typeid(CourseAR), 102, "", true));
    if (course != nullptr) {
        course->pending |= Statable::kPendingAll;
        std::uint8_t rgba[4];
        randomColorBytes(rgba);
        // Scales the bytes to the 0 to 1 range of the colour: 255 becomes 1.0 and 51 becomes 0.2.
        course->color = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
        record.watchCourse(course);
        SetCourseNodesFromSelection(course);
        // A generated course belongs to the tour: without this it would be missing from the
        // tour's list, from the file and from the link targets.
        tour->appendCourse(course);
        record.commit(kGenerateCourse, kIconRoute);
    }
    // Outside the condition, since the batch has to be closed when no course was created too.
    manager.EndBatch();
    return course;
}

void ApplyTourCourseChoice(TourAR* tour, CourseAR* course, bool isNew) {
    // Only two of the four combinations act: a course with isNew set, or no course without it,
    // changes nothing.
    if (course != nullptr && !isNew) {
        CommandARLinks::Recorder record;
        record.watchCourse(course);
        SetCourseNodesFromSelection(course);
        record.commit(kGenerateCourse, kIconRoute);
    } else if (course == nullptr && isNew) {
        CreateCourseInTour(tour);
    }
}

namespace {

bool IsLinkableItem(Identifiable* object) {
    // Goes by the item type number, while the project reader goes by class (IsLinkableKind). Both
    // have to accept the same kinds, or a link made here would be lost on loading.
    Item* item = object != nullptr ? object->asItem() : nullptr;
    return item != nullptr &&
           (item->itemType == 2 || item->itemType == 100 || item->itemType == 101);
}

} // namespace

bool ApplyARLink(Identifiable* target) {
    Project* project = target != nullptr ? target->GetOwner() : nullptr;
    if (project == nullptr) return false;
    const auto& selected = project->selection.selected;
    CommandARLinks::Recorder record;
    // The target decides the direction: a shape or a course takes links from the whole selection,
    // while a linkable item looks only at the first selected object.
    if (target->typeInfo() == typeid(GeometryItem)) {
        auto* shape = static_cast<GeometryItem*>(target);
        for (Identifiable* object : selected) {
            ObjectReference<GeometryItem>* range = GetCustomRangeLink(object);
            if (range == nullptr) continue;
            record.watchRange(object);
            // Each object toggles on its own: with one selected object already on this shape and
            // another not, the first is cleared and the second linked.
            range->Assign(range->target == shape ? nullptr : shape);
        }
        record.commit("Custom Range - Link", kIconShape);
        // Means that the target takes links, not that something changed: it is true even if no
        // selected object has a range.
        return true;
    }
    if (CourseAR* course = AsCourseAR(target)) {
        // Video and audio items are offered courses too, and a course holds them as it holds
        // models: each selected one of the three kinds is toggled.
        record.watchCourse(course);
        for (Identifiable* object : selected) {
            if (IsLinkableItem(object)) course->toggleModel(object);
        }
        record.commit("Course - Link", kIconRoute);
        return true;
    }
    if (IsLinkableItem(target)) {
        // The empty check has to come first, as begin() of an empty selection must not be
        // dereferenced.
        CourseAR* course = selected.empty() ? nullptr : AsCourseAR(*selected.begin());
        if (course == nullptr) return false;
        record.watchCourse(course);
        course->toggleModel(target);
        record.commit("Course - Link", kIconRoute);
        return true;
    }
    return false;
}

} // namespace Tarn::Studio::IntegrationUI
