/*
 * Turns a zoom command into either one posted Zoom request or one notification, by picking the
 * scope's object from the current project and testing whether its framing box is empty.
 */
#include "Tarn/Studio/IntegrationUI/EditorState/RequestZoomTo.h"

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/FramingBox.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"
#include "Tarn/Studio/Widgets/Notifications.h"

namespace Tarn::Studio::IntegrationUI {

bool RequestZoomTo(ZoomScope scope) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    Identifiable* target = nullptr;
    const char* nothing = "";
    switch (scope) {
    case ZoomScope::Layer:
        // Without a project the target stays null, and the text below then reports a missing layer
        // rather than an empty one.
        target = project != nullptr ? project->selection.currentLayer : nullptr;
        nothing = target != nullptr ? "The current layer has no shapes or items to zoom to."
                                    : "There is no current layer to zoom to.";
        break;
    case ZoomScope::Stage:
        target = project != nullptr ? project->selection.currentStage : nullptr;
        nothing = target != nullptr ? "The current stage has no shapes or items to zoom to."
                                    : "There is no current stage to zoom to.";
        break;
    case ZoomScope::All:
        target = project;
        nothing = "The project has no shapes or items to zoom to.";
        break;
    }
    // Null targets are not filtered out earlier, so this one check has to cover both a missing
    // object and an object without geometry.
    if (FramingBox::OfObject(target).empty) {
        PushNotification(kNotifyInfo, Localize("Nothing to Zoom To"), Localize(nothing));
        return false;
    }
    // The scope travels as its plain integer, for example 1 for Stage, so renumbering ZoomScope
    // changes what receivers get.
    PostRequest(GlobalRequest::Zoom, target, static_cast<int>(scope));
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
