// A coloured point cloud drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in
// the test runs) through the point-sprite material, read back pixel by pixel.

#include "../DisplayTestSupport.h"
#include "PointCloudTestSupport.h"

#include "Tarn/Camera.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Scene.h"

#include <math/mat3.h>

#include <gtest/gtest.h>

namespace {

using namespace filament::math;
constexpr int kSize = 64;

std::array<int, 3> At(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::uint8_t* p = &pixels[(std::size_t(y) * kSize + x) * 4];
    return {p[0], p[1], p[2]};
}

// A square of 64 x 64 points 3 units in front of the camera, red on the left, blue on the right.
std::string TwoColourCloud() {
    std::string text = "VERSION .7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 4096\n"
                       "HEIGHT 1\nPOINTS 4096\nDATA ascii\n";
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 64; ++i) {
            const double x = -3.0 + 6.0 * i / 63.0, y = -3.0 + 6.0 * j / 63.0;
            const unsigned color = x < 0 ? 0xFFFF0000u : 0xFF0000FFu;
            text += std::to_string(x) + " " + std::to_string(y) + " -3 " + std::to_string(color) + "\n";
        }
    }
    return text;
}

TEST(PointCloudDisplay, ColouredCloudShowsItsColours) {
    Tarn::Testing::DisplayContext display("tessary-point-cloud-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    PointCloudTest::TempFolder folder;
    Tarn::PointCloud* cloud = display.context->createPointCloud(folder.write("square.pcd", TwoColourCloud()));
    ASSERT_NE(cloud, nullptr);
    cloud->parameters.opacity = 1.0f;
    cloud->parameters.opacityClamp = true;
    cloud->parameters.pointSize = 4.0f;
    cloud->parameters.clipRangeY = float2(-100.0f, 100.0f);
    cloud->parameters.apply();
    cloud->setParent(display.screen->getScene()->getRoot());
    Tarn::Camera* camera = display.screen->getCamera();
    camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
    camera->setModelMatrix(mat4(mat3(1.0), double3(0.0)));
    const std::vector<std::uint8_t> pixels =
            Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer, *display.swapChain, kSize);
    const std::array<int, 3> left = At(pixels, 16, 32), right = At(pixels, 48, 32);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 40);
    EXPECT_LT(left[2], 40);
    EXPECT_LT(right[0], 40);
    EXPECT_GT(right[2], 200);
    display.context->destroy(cloud);
}

} // namespace
