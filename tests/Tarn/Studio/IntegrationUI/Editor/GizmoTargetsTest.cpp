// The view gizmos and the selection.
#include <gtest/gtest.h>

#include <vector>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Editor/SceneSetup.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

// The four view gizmos take the scene node of the first selected item that carries a gizmo, in
// navigation only; choosing the move tool (W) then shows the handles on it.
TEST(SceneSetup, GizmosFollowTheFirstSelectedItemInNavigation) {
    Testing::ProjectFixture f(kLayerObject);
    ModelItem* model = f.AddItem<ModelItem>("model");
    GeometryItem* shape = f.AddItem<GeometryItem>("shape");
    ASSERT_NE(model->node(), nullptr);
    GlobalContext& global = GlobalContext::Instance();
    global.RegisterNamePattern(typeid(Gizmo), "gizmo.0$%d");
    std::vector<Gizmo*> gizmos;
    for (int i = 0; i < 4; ++i) {
        gizmos.push_back(Testing::EngineContext().createGizmo());
        ASSERT_TRUE(global.RegisterIndexedObject(gizmos.back(), i));
    }
    global.SetEditorState(f.project);
    struct Case {
        const char* what;
        std::vector<Identifiable*> selected;
        int mode;
        bool onModel;
    } cases[] = {
            {"a model", {model}, InteractionMode::Navigation, true},
            {"a model, then a shape", {model, shape}, InteractionMode::Navigation, true},
            {"a shape, then a model", {shape, model}, InteractionMode::Navigation, false},
            {"nothing", {}, InteractionMode::Navigation, false},
            {"a model while drawing", {model}, InteractionMode::ShapeDrawing, false},
            {"a model again", {model}, InteractionMode::Navigation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.project->selection.Reset();
        for (Identifiable* object : c.selected) f.project->selection.Add(object);
        global.CurrentMode() = c.mode;
        UpdateGizmoTargets();
        for (Gizmo* gizmo : gizmos) {
            EXPECT_EQ(gizmo->getTarget(), c.onModel ? static_cast<void*>(model->node()) : nullptr);
        }
    }
    // A new project: the gizmos let go of the old one's node before it goes.
    f.project->selection.Reset();
    global.CurrentMode() = InteractionMode::Navigation;
    global.SetEditorState(nullptr);
    for (int i = 0; i < 4; ++i) {
        global.RegisterIndexedObject<Gizmo>(nullptr, i);
        gizmos[static_cast<std::size_t>(i)]->destroy();
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
