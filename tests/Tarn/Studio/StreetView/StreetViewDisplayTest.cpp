// The street-view viewer drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in
// the test runs): a capture opened, its markers drawn, a marker tapped through a pick at its
// pixel selects its camera, hovering a marker shows the camera's image, and a panorama drawn in
// its camera's view keeps its own pixel values, read back.

#include "Scene/DisplayTestSupport.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/StreetView/StreetView.h"
#include "Tarn/Scene/ViewState.h"

#include <filament/Scene.h>
#include <math/mat3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace filament::math;
using Tarn::Studio::StreetView;
constexpr int kSize = 128;

int CountPixels(const std::vector<std::uint8_t>& pixels, bool (*match)(int r, int g, int b)) {
    int count = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        count += match(pixels[i], pixels[i + 1], pixels[i + 2]);
    return count;
}

// A pick at the pixel of a world point.
bool PickAt(StreetView& viewer, Tarn::Screen& screen, const double3& world, std::uint32_t code) {
    Tarn::ViewState view;
    Tarn::updateViewState(view, screen);
    const double4 p = view.worldToScreen * double4(world, 1.0);
    Tarn::PickResult result;
    result.fromScreen(screen, p.x / p.w, p.y / p.w);
    std::vector<Tarn::PickHit> hits;
    Tarn::PickContext context;
    context.result = &result;
    context.hits = &hits;
    context.eventCode = code;
    float distance = 0.0f;
    if (!viewer.hitTest(&context, nullptr, &distance)) return false;
    return viewer.onPickEvent(code == Tarn::PickHandler::CODE_HOVER
                                      ? Tarn::InteractableNode::EVENT_HOVER_BEGAN
                                      : code,
                              nullptr);
}

TEST(StreetViewDisplay, MarkersPickingAndTheHoveredImage) {
    Tarn::Testing::DisplayContext display("tessary-streetview-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    StreetView* viewer = StreetView::create(display.context.get());
    ASSERT_NE(viewer, nullptr);
    viewer->setParent(display.screen->getScene()->getRoot());
    viewer->screens.push_back(display.screen);
    viewer->markerScreenSize = float2(0.15f, 0.2f);
    ASSERT_TRUE(viewer->open(std::string(TESSARY_TEST_DATA_DIR) + "/streetview/v0.sv"));
    viewer->updateSelection();
    // Look down on the capture from above its centre.
    Tarn::Camera* camera = display.screen->getCamera();
    camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
    const mat3 down(double3(1, 0, 0), double3(0, 0, -1), double3(0, 1, 0));
    camera->setModelMatrix(mat4(down, viewer->centre + double3(0, 6, 0)));
    // The frame start the frame driver gives every node and canvas.
    Tarn::DrawList* canvas = display.screen->getScene()->getCanvas();
    const auto frameStart = [&] {
        viewer->reset();
        canvas->reset();
    };
    const auto frames = [&] {
        return Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer,
                                             *display.swapChain, kSize, frameStart);
    };

    // Red outlines of the unselected markers.
    const std::vector<std::uint8_t> plain = frames();
    EXPECT_GT(CountPixels(plain, [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; }),
              0);
    EXPECT_EQ(CountPixels(plain, [](int r, int g, int b) { return b > 100 && b > r && b > g; }),
              0); // no image yet

    // A tap at the middle of camera 3's arrow (drawn scaled about its camera) selects it.
    StreetView::Object* target = viewer->objectAt(2);
    Tarn::ViewState view;
    Tarn::updateViewState(view, *display.screen);
    const double s = viewer->markerScale(*target, view);
    const double3 middle = target->getPosition() + s * 0.9 * target->getViewDirection();
    ASSERT_TRUE(PickAt(*viewer, *display.screen, middle, Tarn::InteractableNode::EVENT_TAP));
    frames();
    ASSERT_EQ(viewer->getSelectedObject(), target);
    EXPECT_EQ(viewer->getSelectedObject()->captureIndex, 1);
    EXPECT_EQ(viewer->getSelectedObject()->imageName, "cam_a");

    // Hovering it shows its 4 x 2 image (blue 200 in every pixel, above red and green) beside the arrow.
    const std::vector<std::uint8_t> hovered = Tarn::Testing::ReadBackFrames(
            *display.context, *display.screen, *display.renderer, *display.swapChain, kSize, [&] {
                frameStart();
                PickAt(*viewer, *display.screen, middle, Tarn::PickHandler::CODE_HOVER);
            });
    ASSERT_NE(target->getTexture(), nullptr);
    EXPECT_GT(CountPixels(hovered, [](int r, int g, int b) { return b > 100 && b > r && b > g; }),
              0);
    display.context->destroy(viewer);
}

TEST(StreetViewDisplay, APanoramaDrawnInItsCameraViewKeepsItsOwnPixelValues) {
    Tarn::Testing::DisplayContext display("tessary-streetview-view-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Context& context = *display.context;
    StreetView* viewer = StreetView::create(&context);
    ASSERT_TRUE(viewer->open(std::string(TESSARY_TEST_DATA_DIR) + "/streetview/v0.sv"));
    StreetView::Object* panorama = viewer->objectAt(2);
    panorama->intrinsics = {4.0, 4.0, 2.0, 1.0}; // a camera view of its own
    viewer->select(&panorama, 1);
    viewer->updateSelection();
    Tarn::Offscreen* view = viewer->getSelectedView();
    ASSERT_NE(view, nullptr);
    panorama->prepareTexture();
    ASSERT_NE(panorama->getTexture(), nullptr);
    context.flushAndWait();

    // The panorama's own bytes, as the texture holds them.
    std::vector<std::uint8_t> own;
    context.readTexture(
            panorama->getTexture(),
            [&](std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t* bytes,
                std::size_t size) {
                own.assign(bytes, bytes + size);
                std::free(bytes);
            },
            true);
    ASSERT_EQ(own.size(), std::size_t(panorama->width) * panorama->height * 4);

    // Drawn over the whole view as the Street Viewer draws it under its annotations: the view
    // has no post-processing, its list encodes the sRGB panorama back.
    Tarn::DrawList* overlay = Tarn::DrawList::create(context);
    overlay->setDrawnWithoutPostProcessing(true);
    overlay->drawImage(panorama->getTexture(), false, float2(-1.0f, -1.0f), float2(2.0f, 0.0f),
                       float2(0.0f, 2.0f), float4(1.0f), float4(0.0f, 0.0f, 1.0f, 1.0f));
    overlay->prepare();
    for (std::size_t i = 0; i < overlay->getContentCount(); ++i)
        view->getScene()->addEntity(overlay->getContent()[i]);
    view->render();
    std::vector<std::uint8_t> shown;
    view->readPixels([&](std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t* bytes,
                         std::size_t size) { shown.assign(bytes, bytes + size); },
                     true);
    context.flushAndWait();
    ASSERT_EQ(shown.size(), own.size());
    // Pixel by pixel (the rows of a render target and of the texture run the same way here).
    for (std::size_t i = 0; i < own.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(shown[i + c], own[i + c], 2) << "byte " << i + c;
        }
    }
    overlay->destroy();
    context.destroy(viewer);
}

} // namespace
