/*
 * Records link edits as before and after snapshots and swaps them back in on undo and redo. A
 * recorder takes slot 0 of each snapshot when an object is watched; commit fills slot 1 after the
 * edit, drops the entries whose slots are equal and hands the rest to a command. Watching
 * therefore has to happen before the edit. The entries hold plain pointers to the edited objects
 * and do not own them.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/CommandARLinks.h"

#include <algorithm>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

GeometryItem* RangeOf(Statable* owner) {
    ObjectReference<GeometryItem>* link = GetCustomRangeLink(owner);
    return link != nullptr ? link->target : nullptr;
}

// Compares the courses by identity and in order, so a reordered list counts as changed, while
// other state of the references does not.
bool SameCourses(const std::vector<ItemReference>& a, const std::vector<ItemReference>& b) {
    return std::equal(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const ItemReference& x, const ItemReference& y) { return x.item == y.item; });
}

template <typename T, typename Key>
bool Watched(const std::vector<T>& list, Key key, Key T::*member) {
    return std::any_of(list.begin(), list.end(),
                       [&](const T& entry) { return entry.*member == key; });
}

} // namespace

void CommandARLinks::Recorder::watchRange(Statable* owner) {
    // The first watch wins: watching an owner again in mid-edit must not replace its old value.
    // Owners without a link are refused here, so a null value in an entry means an empty link.
    if (GetCustomRangeLink(owner) == nullptr || Watched(mRanges, owner, &Range::owner)) return;
    mRanges.push_back({owner, {RangeOf(owner), nullptr}});
}

void CommandARLinks::Recorder::watchCourse(CourseAR* course) {
    if (course == nullptr || Watched(mCourses, course, &Course::course)) return;
    Course entry{course, {}, {}};
    entry.nodes[0] = course->graphNodes;
    entry.models[0] = course->models;
    mCourses.push_back(std::move(entry));
}

void CommandARLinks::Recorder::watchTour(TourAR* tour) {
    if (tour == nullptr || Watched(mTours, tour, &Tour::tour)) return;
    Tour entry{tour, {}};
    entry.courses[0] = tour->Courses();
    mTours.push_back(std::move(entry));
}

bool CommandARLinks::Recorder::commit(const char* name, const char* icon) {
    std::vector<Range> ranges;
    for (Range& range : mRanges) {
        range.values[1] = RangeOf(range.owner);
        if (range.values[1] != range.values[0]) ranges.push_back(range);
    }
    std::vector<Course> courses;
    for (Course& course : mCourses) {
        course.nodes[1] = course.course->graphNodes;
        course.models[1] = course.course->models;
        if (course.nodes[1] != course.nodes[0] || course.models[1] != course.models[0]) {
            courses.push_back(std::move(course));
        }
    }
    std::vector<Tour> tours;
    for (Tour& tour : mTours) {
        tour.courses[1] = tour.tour->Courses();
        if (!SameCourses(tour.courses[0], tour.courses[1])) tours.push_back(std::move(tour));
    }
    // Cleared whether or not a command follows, so the recorder can watch the next edit from a
    // fresh start. Changed courses and tours have already been moved out.
    mRanges.clear();
    mCourses.clear();
    mTours.clear();
    if (ranges.empty() && courses.empty() && tours.empty()) return false;
    auto* command = CommandManager::Get().Push<CommandARLinks>(CommandAction::Applied, name, icon);
    // Without a command the edit stays in place, but no history entry holds it.
    if (command == nullptr) return false;
    command->ranges = std::move(ranges);
    command->courses = std::move(courses);
    command->tours = std::move(tours);
    return true;
}

const char* CommandARLinks::name() const { return Localize(mName); }

const char* CommandARLinks::icon() const { return mIcon; }

// Slot 0 is the state before the edit, slot 1 the state after. If a course's nodes went from {A}
// to {A, B}, put(0) assigns {A} and put(1) assigns {A, B}.
void CommandARLinks::put(int which) {
    for (Range& range : ranges) {
        // The link is looked up again on each call, since the entry keeps the owner and not the
        // link's address.
        if (ObjectReference<GeometryItem>* link = GetCustomRangeLink(range.owner)) {
            link->Assign(range.values[which]);
        }
    }
    for (Course& course : courses) {
        course.course->graphNodes = course.nodes[which];
        course.course->models = course.models[which];
    }
    for (Tour& tour : tours) {
        // A reference to the tour's own list, so clearing and refilling it edits the tour
        // directly.
        std::vector<ItemReference>& list = tour.tour->Courses();
        list.clear();
        // Fresh references: each reports its course again at the next poll.
        for (const ItemReference& reference : tour.courses[which]) {
            list.emplace_back().Set(reference.item);
        }
    }
}

bool CommandARLinks::redo() {
    put(1);
    return true;
}

bool CommandARLinks::undo() {
    put(0);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
