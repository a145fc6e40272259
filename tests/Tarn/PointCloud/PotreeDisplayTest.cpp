// A Potree octree drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in the
// test runs) through the Potree point material, read back pixel by pixel.

#include "Scene/DisplayTestSupport.h"
#include "PointCloudTestSupport.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Scene/Scene.h"

#include <math/mat3.h>

#include <gtest/gtest.h>

namespace {

using namespace filament::math;
constexpr int kPotreeViewSize = 64;

// The fixture's nodes are coloured by node: r red (level 0), r0 green and r5 blue (level 1),
// r03 a dark blue-grey and r51 yellow (level 2).
TEST(PotreeDisplay, NodesOfEveryLevelAreDrawn) {
    Tarn::Testing::DisplayContext display("tessary-potree-test", kPotreeViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::PointCloud* cloud =
            display.context->createPointCloud(PointCloudTest::Fixture("potree.h5"));
    ASSERT_NE(cloud, nullptr);
    cloud->parameters.opacity = 1.0f;
    cloud->parameters.opacityClamp = true;
    cloud->parameters.clipRangeY = float2(-1000.0f, 1000.0f);
    cloud->parameters.apply();
    cloud->setParent(display.screen->getScene()->getRoot());
    Tarn::Camera* camera = display.screen->getCamera();
    camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
    camera->setModelMatrix(mat4(mat3(1.0), double3(14.0, 24.0, 44.0)));
    const std::vector<std::uint8_t> pixels =
            Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer,
                                          *display.swapChain, kPotreeViewSize);
    int red = 0, green = 0, blue = 0, yellow = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        red += r > 200 && g < 40 && b < 40;
        green += g > 200 && r < 40 && b < 40;
        blue += b > 200 && r < 40 && g < 40;
        yellow += r > 200 && g > 200 && b < 40;
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
    EXPECT_GT(blue, 0);
    EXPECT_GT(yellow, 0);
    display.context->destroy(cloud);
}

} // namespace
