// Two model items over one model asset, drawn: both show, and both show again after the file
// changed on disk and the shared resource was loaded anew.

#include "AssetItemTestSupport.h"

#include "Scene/DisplayTestSupport.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

#include <math/mat4.h>

#include <array>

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

} // namespace
} // namespace Tarn::Studio::IntegrationUI
