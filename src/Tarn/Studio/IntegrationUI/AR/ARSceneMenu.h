#pragma once

#include <functional>

namespace Tarn::Studio::IntegrationUI {

class CourseAR;
class Selection;
class TourAR;

/// A choice in a tour's course menu: the tour, the course (null for "New..") and whether "New.."
/// was chosen.
using TourCourseChoice = std::function<void(TourAR* tour, CourseAR* course, bool isNew)>;

/**
 * The AR entries of the scene menu (inside its popup), by the kinds the selection holds: for
 * graph nodes "Generate Course in.." (a course of the stage's tour made of them, new or
 * again); otherwise for geometry "As Custom Range of.." (the one selected shape of a semantic
 * area becomes the custom range of what lies in it on a chosen Object or Symbol layer);
 * otherwise for POIs, models, audio, video or info panels "Link Course.." (without POIs) and
 * "Link Custom Range Automatically.."; a separator after any of them. Each choice is one
 * undoable history entry.
 */
void RenderARSceneMenu(Selection& selection);

/**
 * The submenu of a tour's courses: one entry per course of the tour's layer, in layer order,
 * and with `offerNew` a "New.." entry; a choice calls `choose`.
 */
void RenderTourCourseMenu(TourAR* tour, const TourCourseChoice& choose, bool offerNew);

} // namespace Tarn::Studio::IntegrationUI
