#pragma once

#include <cstdint>
#include <functional>

namespace Tarn {
class CameraManipulator;
class Screen;
}

namespace Tarn::Studio::IntegrationUI {

class CommandPlanObjectTransformMultiple;
class Selection;
class Stage;

/**
 * The rotation slider of the scene menu: a drag of the slider turns the selected plan items
 * about the up axis as one history entry. The first change of a gesture opens a merge session
 * and records a rotation by the change; each further change records the increment, which the
 * session folds into the first command; releasing the slider (or the menu drawn without it)
 * ends the gesture. One instance for the process.
 */
struct PlanRotateState {
    float previousAngle = 0.0f; ///< degrees
    float angle = 0.0f;         ///< degrees, the slider's value
    bool active = false;        ///< a rotation gesture is open
    bool finished = false;
    CommandPlanObjectTransformMultiple* command = nullptr; ///< the gesture's first command
    std::int32_t pivotMode =
            0; ///< 0 each about its centroid, 1 the group's centroid, 2 its box centre

    static PlanRotateState& Instance();

    /// The slider and the pivot submenu, for the selection.
    void render(Selection& selection);
    /// Applies a new slider value as render does after a change.
    void change(Selection& selection, float newAngle);
    /// Ends the gesture: angles 0, no command, the merge session closed.
    void reset();
};

/// The "Camera" submenu of the scene menu: reset yaw or pitch, and "Jump To.." a typed centre.
struct CameraContextMenuRenderer {
    static void render();
    /// The call that gives the main screen (the shell installs it; without one there is no
    /// camera to turn).
    static std::function<Screen*()>& MainScreen();
    /// The main screen's camera manipulator, or null.
    static CameraManipulator* MainManipulator();
};

/**
 * The right-click menus, once per frame after the bars and before the windows: the hierarchy
 * menu of a stage or stage group (posted by the Hierarchy window as "item.context.request"),
 * and the scene menu, opened by a right-button release over the views (inside the rectangle
 * {min x, min y, max x, max y} of the dock space's host) while no window is hovered and no popup
 * is open. A middle double-click over the views levels the camera (yaw and pitch 0).
 */
void RenderContextMenus(const float viewRect[4]);

/// The hierarchy menu of a stage: select its plannable items, its styles, and Merge Into...
void RenderStageContextMenu(Stage* stage);

} // namespace Tarn::Studio::IntegrationUI
