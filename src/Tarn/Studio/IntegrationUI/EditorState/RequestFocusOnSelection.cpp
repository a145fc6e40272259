/*
 * Chooses what the main view is asked to frame and leaves it in the "focus" slot, replacing a
 * request still waiting there. Without an open project, or with nothing selected and no current
 * layer or stage, the slot is left as it was.
 */
#include "Tarn/Studio/IntegrationUI/EditorState/RequestFocusOnSelection.h"

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"

namespace Tarn::Studio::IntegrationUI {

void RequestFocusOnSelection() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr) return;
    Selection* selection = &project->selection;
    if (Identifiable* first = selection->Front()) {
        auto* locatable = dynamic_cast<Locatable*>(first);
        // An object that cannot be focused posts null, and the return keeps the layer or stage
        // from being framed in its place.
        PostRequest(GlobalRequest::Focus,
                    locatable != nullptr && locatable->canFocus() ? first : nullptr, 0);
        return;
    }
    if (selection->currentLayer != nullptr)
        PostRequest(GlobalRequest::Focus, selection->currentLayer, 0);
    else if (selection->currentStage != nullptr)
        PostRequest(GlobalRequest::Focus, selection->currentStage, 0);
}

} // namespace Tarn::Studio::IntegrationUI
