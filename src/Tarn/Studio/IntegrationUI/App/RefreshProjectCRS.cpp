/*
 * Creates the tile-map layer once at start-up, then binds it to the current project's coordinate
 * system each time the layout queue runs the posted runnable. The layer pointer in the global
 * context links the two steps: start-up stores it and the refresh reads it.
 */
#include "Tarn/Studio/IntegrationUI/App/RefreshProjectCRS.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Tilemap/Tilemap.h"
#include "Tarn/Tilemap/TilemapBinding.h"

namespace Tarn::Studio::IntegrationUI {

void RefreshProjectCRS() {
    GlobalContext& global = GlobalContext::Instance();
    const Project* project = global.GetEditorState();
    if (!project) return;
    // The cast gives null when no layer is stored or it is of another type; the binding is
    // refreshed all the same, with a null layer.
    auto* layer = dynamic_cast<Tilemap*>(global.tileMap);
    const ProjectCRS& crs = project->crs;
    TilemapBinding::Instance().refresh(project, crs.crs, crs.kind,
                                       {crs.origin.x, crs.origin.y, crs.origin.z}, layer);
}

RunnableQueue::Runnable* RefreshProjectCRSCallback() {
    return RunnableQueue::Runnable::create([] { RefreshProjectCRS(); });
}

void InitializeTilemap() {
    GlobalContext& global = GlobalContext::Instance();
    Context* context = global.GetEngineContext();
    if (!context || global.tileMap) return;
    Tilemap* layer = Tilemap::create(*context);
    global.tileMap = layer;
    layer->setActive(false);
    if (Screen* screen = global.GetMainScreen(); screen && screen->getScene()) {
        layer->setParent(screen->getScene()->getRoot());
    }
    context->getLayoutQueue().post(RefreshProjectCRSCallback());
}

} // namespace Tarn::Studio::IntegrationUI
