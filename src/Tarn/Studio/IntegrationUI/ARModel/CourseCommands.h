#pragma once

#include <cstdint>
#include <limits>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class CourseAR;
class Identifiable;
class TourAR;

template <int Mode> class CommandCourseARAddOrRemove;

/**
 * "Course - Remove": redo takes the course out of its tour's list and hides it; undo shows it
 * again and puts it back at the place it was last re-inserted (the end of the list the first
 * time, remembered for later redo and undo).
 */
template <> class CommandCourseARAddOrRemove<1> final : public CommandBase {
public:
    static constexpr std::uint64_t kNoIndex = std::numeric_limits<std::uint64_t>::max();

    CommandCourseARAddOrRemove(TourAR* tour, CourseAR* course) : tour(tour), course(course) {}

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

    TourAR* tour;
    CourseAR* course;
    std::uint64_t index = kNoIndex;
};

/**
 * Takes the course out of its layer's tour as an applied "Course - Remove" (its redo runs at
 * once); nothing without a tour. False when nothing was queued.
 */
bool RemoveCourseFromTour(CourseAR* course);

/**
 * A new course of the tour's layer (an "Item - Add" run at once, every pending bit set, a random
 * opaque colour) made of the selected graph nodes and appended to the tour's list, all one
 * "Course - Generate" history entry; null when the tour has no layer or the layer refuses it.
 */
CourseAR* CreateCourseInTour(TourAR* tour);

/// Replaces the course's nodes by the selected graph nodes, in selection order (no history).
void SetCourseNodesFromSelection(CourseAR* course);

/**
 * The choice of the tour's course menu: an existing course (`isNew` false) is made of the
 * selected graph nodes again ("Course - Generate", undoable); "New.." (no course, `isNew` true)
 * creates one. Nothing otherwise.
 */
void ApplyTourCourseChoice(TourAR* tour, CourseAR* course, bool isNew);

/**
 * Applies a link released over `target` from the project's selection, as one undoable entry
 * when anything changed: a shape becomes the custom range of every selected object that has
 * one (or is cleared where it already is; "Custom Range - Link"); a course toggles the selected
 * model, video and audio items; a model, video or audio item toggles its link with the first
 * selected object when that is a course ("Course - Link"). False when the target takes no link.
 */
bool ApplyARLink(Identifiable* target);

} // namespace Tarn::Studio::IntegrationUI
