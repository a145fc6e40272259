// The tile map's start-up step and the refresh that binds it to the current project.

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"

#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/RefreshProjectCRS.h"
#include "Tarn/Tilemap/Tilemap.h"
#include "Tarn/Tilemap/TilemapBinding.h"

#include <gtest/gtest.h>

namespace Tarn::Studio::IntegrationUI {

// Runs the start-up step on a screen made for the test, calls it a second time, then refreshes
// without and with a project. The contexts it changes are singletons, so their pointers are read
// first and put back at the end.
TEST(RefreshProjectCRS, StartUpPlacesAnInactiveLayerAndTheRefreshBindsTheProject) {
    Context& context = Testing::EngineContext();
    GlobalContext& global = GlobalContext::Instance();
    DocumentContext& document = DocumentContext::Instance();
    Context* boundContext = document.GetEngineContext();
    Scene* boundScene = document.GetMainScene();
    Plan::Plan* boundPlan = document.GetPlanView();
    Project* boundProject = document.GetCurrentProject();
    Screen* savedScreen = global.mainScreen;
    Base* savedTileMap = global.tileMap;

    Screen* screen = new Screen(context, nullptr);
    global.mainScreen = screen;
    global.tileMap = nullptr;
    global.BindEngine(&context, screen->getScene(), boundPlan);
    // The engine's queue may already hold entries, so the checks count from this size: the first
    // call adds one, the second none.
    const std::size_t posted = context.getLayoutQueue().size();
    InitializeTilemap();
    auto* layer = dynamic_cast<Tilemap*>(global.tileMap);
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isActive());
    EXPECT_FALSE(global.IsTilemapVisible());
    EXPECT_EQ(layer->getParent(), screen->getScene()->getRoot());
    EXPECT_EQ(context.getLayoutQueue().size(), posted + 1);
    InitializeTilemap(); // one layer only
    EXPECT_EQ(global.tileMap, layer);
    EXPECT_EQ(context.getLayoutQueue().size(), posted + 1);

    // Without a project nothing is bound; with one, its system and origin are.
    document.SetCurrentProject(nullptr);
    // Runs before the fixture exists, so the fixture's project found in the binding below can only
    // come from the second refresh.
    RefreshProjectCRS();
    Testing::ProjectFixture fixture;
    const Coord::CRS* enu = Coord::CRSRegistry::find("ENU");
    fixture.project->crs = ProjectCRS{enu, 1, {127.0, 37.5, 0.0}};
    document.SetCurrentProject(fixture.project);
    RefreshProjectCRS();
    const TilemapBinding& binding = TilemapBinding::Instance();
    EXPECT_EQ(binding.project, fixture.project);
    EXPECT_EQ(binding.projectCrs, enu);
    // Exact comparison of doubles works because the origin arrives unchanged, not converted by the
    // transformer.
    EXPECT_EQ(binding.origin, (std::array<double, 3>{127.0, 37.5, 0.0}));
    EXPECT_TRUE(Coord::Transformer::isValid(binding.transformer.get()));

    // The contexts get their old pointers back before the layer and screen are destroyed and the
    // fixture leaves scope. The layer goes before the screen, whose scene root is its parent.
    document.SetCurrentProject(boundProject);
    global.tileMap = savedTileMap;
    global.mainScreen = savedScreen;
    document.Bind(boundContext, boundScene, boundPlan);
    context.destroy(layer);
    context.destroy(screen);
}

} // namespace Tarn::Studio::IntegrationUI
