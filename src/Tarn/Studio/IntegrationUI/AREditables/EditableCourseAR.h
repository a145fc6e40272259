#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class CourseAR;

/**
 * The inspector of a course: identity; "Next Range", colour and the indicator switches ("Next
 * Step" only while "Turn Spot" is on, and turned off with it); the linked objects in the list
 * editor, each a row that selects the object alone and a remove button that unlinks it; the
 * appendices. Edits are made in place with the course's pending bits (no history).
 */
class EditableCourseAR final : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    /// The "Models" list of the course: one element per live linked object while the course is
    /// shown; removing an element unlinks the object.
    static void RenderCourseModels(CourseAR& course);

    CourseAR* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
