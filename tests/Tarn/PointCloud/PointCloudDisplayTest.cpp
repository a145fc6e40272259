// A coloured point cloud drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in
// the test runs) through the point-sprite material, read back pixel by pixel.

#include "Scene/DisplayTestSupport.h"
#include "PointCloudTestSupport.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PointCloudImplStreamingGrid.h"
#include "Tarn/PointCloud/PointCloudStreamingManager.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"

#include <chrono>
#include <thread>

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
    std::string text =
            "VERSION .7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 4096\n"
            "HEIGHT 1\nPOINTS 4096\nDATA ascii\n";
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 64; ++i) {
            const double x = -3.0 + 6.0 * i / 63.0, y = -3.0 + 6.0 * j / 63.0;
            const unsigned color = x < 0 ? 0xFFFF0000u : 0xFF0000FFu;
            text += std::to_string(x) + " " + std::to_string(y) + " -3 " + std::to_string(color) +
                    "\n";
        }
    }
    return text;
}

TEST(PointCloudDisplay, ColouredCloudShowsItsColours) {
    Tarn::Testing::DisplayContext display("tessary-point-cloud-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    PointCloudTest::TempFolder folder;
    Tarn::PointCloud* cloud =
            display.context->createPointCloud(folder.write("square.pcd", TwoColourCloud()));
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
    const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            *display.context, *display.screen, *display.renderer, *display.swapChain, kSize);
    const std::array<int, 3> left = At(pixels, 16, 32), right = At(pixels, 48, 32);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 40);
    EXPECT_LT(left[2], 40);
    EXPECT_LT(right[0], 40);
    EXPECT_GT(right[2], 200);
    display.context->destroy(cloud);
}

// Pixels of the read-back that are mostly red.
int RedPixels(const std::vector<std::uint8_t>& pixels) {
    int count = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        count += pixels[i] > 150 && pixels[i + 2] < 80;
    return count;
}

TEST(PointCloudDisplay, StreamingCloudAppearsProgressivelyAndCompletes) {
    Tarn::Testing::DisplayContext display("tessary-streaming-cloud-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    PointCloudTest::TempFolder folder;
    PointCloudTest::PrivateCache cache(folder.path);
    // Three million red points on a wall that runs away from the camera on the right, more than the
    // few milliseconds of reading a frame allows: the near cells come first, then the far ones.
    constexpr std::size_t kPoints = 3000000;
    std::string body;
    body.reserve(kPoints * 16);
    std::uint64_t state = 7;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return float(state >> 40) / float(1 << 24);
    };
    for (std::size_t i = 0; i < kPoints; ++i) {
        const float x = -32.0f + 64.0f * next(), y = -32.0f + 64.0f * next();
        body += PointCloudTest::PackedPoint(x, y, -32.0f - (x + 32.0f), 220, 10, 10);
    }
    const std::string path =
            folder.write("wall.pcd", PointCloudTest::BinaryPcdHeader(kPoints) + body);
    body = std::string();

    auto* cloud = new Tarn::PointCloud(*display.context);
    auto* grid = new Tarn::PointCloudImplStreamingGrid(*cloud);
    cloud->setImpl(grid);
    ASSERT_TRUE(grid->load(path)); // starts the conversion in the background
    cloud->parameters.opacity = 1.0f;
    cloud->parameters.opacityClamp = true;
    cloud->parameters.pointSize = 2.0f;
    cloud->parameters.clipRangeY = float2(-100.0f, 100.0f);
    cloud->parameters.apply();
    cloud->setParent(display.screen->getScene()->getRoot());
    Tarn::Camera* camera = display.screen->getCamera();
    camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
    camera->setModelMatrix(mat4(mat3(1.0), double3(0.0)));

    // One read-back a frame until the conversion is complete and the picture has stopped changing.
    auto& manager = Tarn::PointCloudStreamingManager::instance();
    Tarn::SceneVisitor visitor(*display.context);
    std::vector<int> covered;
    int still = 0;
    for (int frame = 0; frame < 600 && still < 5; ++frame) {
        std::vector<std::uint8_t> pixels;
        std::atomic<bool> read = false;
        display.context->commitTransforms();
        visitor.begin(*display.screen);
        cloud->update(0.016f, visitor);
        display.screen->update();
        if (display.renderer->beginFrame(display.swapChain)) {
            display.renderer->render(display.screen->getView());
            TarnTest::ReadPixels(*display.renderer, kSize, kSize, pixels, read);
            display.renderer->endFrame();
        }
        display.context->flushAndWait();
        for (int wait = 0; wait < 100 && !read; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            display.context->flushAndWait();
        }
        if (!read) continue;
        const int red = RedPixels(pixels);
        const bool complete = manager.stateOf(path) == Tarn::PointCloudStreamingManager::Complete;
        still = complete && !covered.empty() && red == covered.back() ? still + 1 : 0;
        covered.push_back(red);
    }
    ASSERT_FALSE(covered.empty());
    EXPECT_EQ(manager.stateOf(path), Tarn::PointCloudStreamingManager::Complete);
    std::string trace;
    for (int red : covered) trace += std::to_string(red) + " ";
    // The first frame shows at most part of the wall: the chunks come in over frames. (On a loaded
    // machine the first chunks may already be published when the first frame is drawn.)
    EXPECT_LT(covered.front(), covered.back() * 9 / 10) << trace;
    EXPECT_GT(covered.back(), kSize * kSize / 4) << trace; // the wall in the end
    // Shown in steps: frames with part of the wall between the empty and the full picture.
    const auto partial = std::count_if(covered.begin(), covered.end(), [&](int red) {
        return red > 0 && red < covered.back() * 9 / 10;
    });
    EXPECT_GE(partial, 2) << trace;
    // Points once shown stay shown while the rest comes in.
    for (std::size_t i = 1; i < covered.size(); ++i)
        EXPECT_GE(covered[i], covered[i - 1] * 95 / 100) << trace;
    display.context->destroy(cloud);
    manager.waitIdle();
}

} // namespace
