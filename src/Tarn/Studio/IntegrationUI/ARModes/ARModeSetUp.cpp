/*
 * Connects the AR modes to the editor in two places: the scene, where their input handlers live,
 * and the side panel, whose content is chosen by mode number. The handlers stay in the scene once
 * made and switch themselves on and off through a predicate that reads the current mode.
 */
#include "Tarn/Studio/IntegrationUI/ARModes/ARModeSetUp.h"

#include <memory>

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/ARModes/LinkInteractionVisitorAR.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampPanel.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PathFinderPanel.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PathFindingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// A handler's predicate: on while its mode is current, off while Space pans the view.
template <class Handler> void PutUnderRoot(Handler* handler, Context* context, Scene& scene) {
    // The mode and the Space key are read each time the predicate is called, so a mode change
    // needs no call here. The context is captured by pointer and must outlive the handler.
    handler->enabled = [context] {
        return DocumentContext::Instance().CurrentMode() == Handler::kMode &&
               !IsSpaceHeld(*context);
    };
    handler->setParent(scene.getRoot());
}

} // namespace

void SetUpARModes() {
    static bool made = false;
    DocumentContext& document = DocumentContext::Instance();
    Context* context = document.GetEngineContext();
    Scene* scene = document.GetMainScene();
    // The flag is set only once both the engine and the scene exist, so a call that comes too
    // early makes nothing and a later one can still do it.
    if (!made && context != nullptr && scene != nullptr) {
        made = true;
        PutUnderRoot(new PathFindingModeInteractionHandler(*context), context, *scene);
        PutUnderRoot(new PanelStampingModeInteractionHandler(*context), context, *scene);
    }
    if (LinkInteractionHandler* link = LinkInteractionHandler::Active()) {
        link->addVisitor(std::make_unique<LinkInteractionVisitorAR>(*link));
    }
}

bool RenderARModePanel(int mode) {
    if (mode == PanelStampingModeInteractionHandler::kMode) {
        RenderPanelStampPanel();
        return true;
    }
    if (mode != PathFindingModeInteractionHandler::kMode) return false;
    AppendixARProject* appendix =
            AppendixARProject::Of(DocumentContext::Instance().GetCurrentProject());
    // Without an AR appendix there is no routing to show, so the caller is told that nothing was
    // drawn.
    if (appendix == nullptr) return false;
    RenderPathFinderPanel(*appendix->routing);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
