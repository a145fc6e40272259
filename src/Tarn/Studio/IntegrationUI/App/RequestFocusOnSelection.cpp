/*
 * Turns the current selection into at most one focus request, trying the first selected object,
 * then the current layer, then the current stage.
 */
#include "Tarn/Studio/IntegrationUI/App/RequestFocusOnSelection.h"

#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"

namespace Tarn::Studio::IntegrationUI {

void RequestFocusOnSelection() {
    GlobalContext& global = GlobalContext::Instance();
    Selection* selection = global.GetSelection();
    if (selection == nullptr) return;
    if (Identifiable* first = selection->Front()) {
        // A selected object that cannot take the focus still posts a request, with a null target;
        // the layer and stage do not stand in for it.
        auto* locatable = dynamic_cast<Locatable*>(first);
        global.PostRequest(GlobalRequest::Focus,
                           locatable != nullptr && locatable->canFocus() ? first : nullptr, 0);
        return;
    }
    if (selection->currentLayer != nullptr)
        global.PostRequest(GlobalRequest::Focus, selection->currentLayer, 0);
    else if (selection->currentStage != nullptr)
        global.PostRequest(GlobalRequest::Focus, selection->currentStage, 0);
}

} // namespace Tarn::Studio::IntegrationUI
