#pragma once

#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemReference.h"

namespace Tarn::Studio::IntegrationUI {

class CourseAR;
class GeometryItem;
class GraphNodeItem;
class Identifiable;
class Statable;
class TourAR;

/**
 * AR links edited in place (custom ranges of objects, the nodes and linked objects of courses,
 * the course lists of tours), recorded after the change as one history entry: undo puts back
 * what each watched object held before, redo what it held after.
 *
 * A `Recorder` watches the objects an edit may change, the edit runs, and `commit` queues the
 * command (already applied) with only the objects whose links did change.
 */
class CommandARLinks final : public CommandBase {
public:
    struct Range {
        Statable* owner; // not owned: the object whose custom-range reference changed
        GeometryItem* values[2];
    };
    struct Course {
        CourseAR* course; // not owned
        std::vector<GraphNodeItem*> nodes[2];
        std::vector<Identifiable*> models[2];
    };
    struct Tour {
        TourAR* tour; // not owned
        std::vector<ItemReference> courses[2];
    };

    /// Watches objects before an edit and records what the edit changed.
    class Recorder {
    public:
        /// The object's custom-range reference (nothing for an object without one).
        void watchRange(Statable* owner);
        void watchCourse(CourseAR* course);
        void watchTour(TourAR* tour);
        /**
         * Queues a command named `name` (a language key) with every watched link that changed,
         * already applied, on the main command manager; false, and nothing queued, when nothing
         * changed.
         */
        bool commit(const char* name, const char* icon);

    private:
        std::vector<Range> mRanges;
        std::vector<Course> mCourses;
        std::vector<Tour> mTours;
    };

    CommandARLinks(const char* name, const char* icon) : mName(name), mIcon(icon) {}

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

    std::vector<Range> ranges;
    std::vector<Course> courses;
    std::vector<Tour> tours;

private:
    void put(int which);

    const char* mName;
    const char* mIcon;
};

} // namespace Tarn::Studio::IntegrationUI
