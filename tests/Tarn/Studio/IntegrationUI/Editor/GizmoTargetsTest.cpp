// The view gizmos and the selection.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/IntegrationUI/Command/GizmoPivot.h"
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

// A node whose content lies away from its origin, as a house at x 10..14, z 5..8 of its file.
class OffCentreNode : public Node {
public:
    explicit OffCentreNode(Context& context) : Node(context) {}
    Box getLocalBounds() const override { return {{12.0, 1.5, 6.5}, {2.0, 1.5, 1.5}}; }
};

// The gizmo of an off-centre model holds the pivot frame at its box centre: a quarter turn of
// that frame turns the node about the box centre, which stays where it was; with the model's
// own origin chosen the gizmo holds the node itself, as it does a node whose box is centred.
TEST(SceneSetup, AnOffCentreModelTurnsAboutItsBoxCentre) {
    using namespace filament::math;
    Context& context = Testing::EngineContext();
    Gizmo* gizmo = context.createGizmo();
    auto* node = new OffCentreNode(context);
    node->setTransform(mat4::translation(double3(-3.0, 0.0, 2.0)) *
                       mat4::rotation(0.3, double3(0.0, 1.0, 0.0)));
    GizmoPivot& pivot = GizmoPivot::Instance();
    pivot.atOrigin = false;
    pivot.aim(*gizmo, node);
    ASSERT_EQ(gizmo->getTarget(), static_cast<void*>(&pivot));
    EXPECT_EQ(GizmoPivot::NodeOfTarget(&pivot), node);
    const double3 centre(12.0, 1.5, 6.5);
    const double3 before = (node->getTransform() * double4(centre, 1.0)).xyz;
    // The frame as the gizmo reads it, turned a quarter about its own vertical axis.
    const mat4 frame = node->getTransform() * mat4::translation(centre);
    const mat4 turned = frame * mat4::rotation(M_PI / 2.0, double3(0.0, 1.0, 0.0));
    const mat4 after = GizmoPivot::NodeTransformOf(&pivot, turned);
    EXPECT_LT(length((after * double4(centre, 1.0)).xyz - before), 1e-9);
    EXPECT_GT(length(after[3].xyz - node->getTransform()[3].xyz), 1.0); // the origin swung
    // Not the pivot: what the gizmo reports is the node's own transform.
    EXPECT_EQ(GizmoPivot::NodeTransformOf(node, turned), turned);

    pivot.atOrigin = true;
    pivot.aim(*gizmo, node);
    EXPECT_EQ(gizmo->getTarget(), static_cast<void*>(node));
    pivot.atOrigin = false;
    pivot.aim(*gizmo, nullptr);
    EXPECT_EQ(gizmo->getTarget(), nullptr);
    gizmo->destroy();
    node->destroy();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
