// Two model items over one model asset, drawn: both show, and both show again after the file
// changed on disk and the shared resource was loaded anew. A model of Assimp's formats imports
// while the frames are drawn.

#include "AssetItemTestSupport.h"

#include "Scene/DisplayTestSupport.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/View.h>
#include <math/mat4.h>

#include <array>
#include <chrono>
#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace filament::math;

constexpr int kSize = 64;

TEST(AssetItemsDisplay, TwoModelItemsOfOneAssetBothRenderBeforeAndAfterAFileChange) {
    Tarn::Testing::DisplayContext display("tessary-asset-items-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Context& context = *display.context;
    Testing::RegisterAssetItemTestLoaders(context);
    Testing::TempFolder folder;
    // A 90-degree view: at 2 units in front of the camera it spans -2..2 in x and y.
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);

    Testing::ProjectFixture f(kLayerGeneral, &context);
    Project* project = f.project;
    project->scene = display.screen->getScene();
    Layer* layer = f.layer;

    auto* asset = Project::CreateItem<Asset>(project, "box");
    asset->assetType = kAssetModel;
    asset->SetPath(folder.write("box.glb", "first"), true);
    project->assets.push_back(asset);
    ModelItem* items[2] = {};
    for (int i = 0; i < 2; ++i) {
        items[i] = Project::CreateItem<ModelItem>(project, "model");
        items[i]->SetParent(layer);
        layer->items.push_back(items[i]);
        items[i]->node()->setParent(layer->node());
        items[i]->assetReference.Set(asset);
        // The upper one at y +1, the lower one at y -1.
        items[i]->setTransform(mat4::translation(double3(0.0, i == 0 ? 1.0 : -1.0, 0.0)));
    }

    auto draw = [&]() {
        return Tarn::Testing::ReadBackFrames(context, *display.screen, *display.renderer,
                                             *display.swapChain, kSize,
                                             [project]() { project->update(); });
    };
    auto expectBoth = [](const std::vector<std::uint8_t>& pixels, const char* when) {
        SCOPED_TRACE(when);
        // Each model: a red square at x -1.5..-0.5 (pixels 8..24) and a green one at 0.5..1.5
        // (40..56); the upper model's at y 0.5..1.5 (40..56), the lower one's at -1.5..-0.5.
        const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0};
        Tarn::Testing::ExpectColor(Tarn::Testing::PixelAt(pixels, kSize, 16, 48), red,
                                   "upper left");
        Tarn::Testing::ExpectColor(Tarn::Testing::PixelAt(pixels, kSize, 48, 48), green,
                                   "upper right");
        Tarn::Testing::ExpectColor(Tarn::Testing::PixelAt(pixels, kSize, 16, 16), red,
                                   "lower left");
        Tarn::Testing::ExpectColor(Tarn::Testing::PixelAt(pixels, kSize, 48, 16), green,
                                   "lower right");
        EXPECT_NE(Tarn::Testing::PixelAt(pixels, kSize, 32, 32), red) << "between the models";
    };

    expectBoth(draw(), "first load");
    Resource* first = asset->resource;
    ASSERT_NE(first, nullptr);

    folder.write("box.glb", "second");
    asset->GetChecksum();
    expectBoth(draw(), "after the file changed");
    EXPECT_EQ(items[0]->GetShownResource(), asset->resource);
    EXPECT_EQ(items[1]->GetShownResource(), asset->resource);
}

// The editor goes on drawing while a large model imports (in a process of its own): frames are
// drawn while the item waits, and then the model is in the scene.
TEST(AssetItemsDisplay, AnAssimpModelImportsWhileTheFramesAreDrawn) {
    Tarn::Testing::DisplayContext display("tessary-asset-items-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Context& context = *display.context;
    context.getResourceRegistry()->registerLoader<Tarn::LoaderAssimp>({"obj"}, context);
    Testing::TempFolder folder;
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    Testing::ProjectFixture f(kLayerGeneral, &context);
    Project* project = f.project;
    project->scene = display.screen->getScene();

    // 250 x 250 quads (125,000 triangles) across the view, 2 units in front of the camera.
    constexpr int kSide = 250;
    std::string obj;
    obj.reserve(std::size_t(kSide + 1) * (kSide + 1) * 24 + std::size_t(kSide) * kSide * 32);
    for (int j = 0; j <= kSide; ++j) {
        for (int i = 0; i <= kSide; ++i) {
            obj += "v " + std::to_string(-1.5 + 3.0 * i / kSide) + " " +
                   std::to_string(-1.5 + 3.0 * j / kSide) + " -2\n";
        }
    }
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            const int a = j * (kSide + 1) + i + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + kSide + 2) + " " + std::to_string(a + kSide + 1) + "\n";
        }
    }
    auto* asset = Project::CreateItem<Asset>(project, "grid");
    asset->assetType = kAssetModel;
    asset->SetPath(folder.write("grid.obj", obj), true);
    project->assets.push_back(asset);
    auto* item = Project::CreateItem<ModelItem>(project, "model");
    item->SetParent(f.layer);
    f.layer->items.push_back(item);
    item->node()->setParent(f.layer->node());
    item->assetReference.Set(asset);

    filament::Scene* scene = display.screen->getView()->getScene();
    const std::size_t renderablesBefore = scene->getRenderableCount();
    int framesWhileLoading = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (item->GetModel() == nullptr && std::chrono::steady_clock::now() < until) {
        project->update();
        display.screen->update();
        if (display.renderer->beginFrame(display.swapChain)) {
            display.renderer->render(display.screen->getView());
            display.renderer->endFrame();
            if (asset->IsLoading()) ++framesWhileLoading;
        }
        context.flushAndWait();
    }
    ASSERT_NE(item->GetModel(), nullptr);
    EXPECT_GE(framesWhileLoading, 3);
    ASSERT_NE(asset->resource, nullptr);
    EXPECT_EQ(asset->resource->getRenderableCount(), 1u);
    // Drawn once it is there.
    project->update();
    display.screen->update();
    EXPECT_GT(scene->getRenderableCount(), renderablesBefore);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
