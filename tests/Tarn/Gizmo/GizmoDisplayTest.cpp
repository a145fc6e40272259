// The transform gizmo drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in the
// test runs): at a georeferenced target far from the origin its handles land where they land
// for the same view at the origin, and stay put while the camera orbits in small steps.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Renderer.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

using namespace filament::math;

namespace {

constexpr int kGizmoViewSize = 512;

struct Centroid {
    double x = 0.0;
    double y = 0.0;
    int count = 0;
};

// The centroid (pixels from the bottom left) of the pixels of one handle colour: red, green
// or blue (the processed axis colours, about 156 in their own channel over black).
Centroid HandleCentroid(const std::vector<std::uint8_t>& pixels, int channel) {
    Centroid c;
    for (int row = 0; row < kGizmoViewSize; ++row) {
        for (int x = 0; x < kGizmoViewSize; ++x) {
            const std::uint8_t* p = &pixels[(std::size_t(row) * kGizmoViewSize + x) * 4];
            bool match = p[channel] > 60;
            for (int other = 0; other < 3; ++other) {
                if (other != channel && p[other] > 25) match = false;
            }
            if (!match) continue;
            c.x += x;
            c.y += kGizmoViewSize - 1 - row;
            ++c.count;
        }
    }
    if (c.count) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

// Renders the gizmo around a target at the centre, seen from eye = centre + offset, and returns
// the centroids of the X, Y and Z arrows.
std::array<Centroid, 3> RenderAt(Tarn::Testing::DisplayContext& display, Tarn::Node* target,
                                 Tarn::Gizmo* gizmo, const double3& centre, const double3& offset) {
    target->setTransform(mat4::translation(centre));
    display.screen->getCamera()->setModelMatrix(
            mat4::lookAt(centre + offset, centre, double3(0, 1, 0)));
    const std::vector<std::uint8_t> pixels =
            Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer,
                                          *display.swapChain, kGizmoViewSize, [&] {
                                              target->reset();
                                              gizmo->reset();
                                          });
    return {HandleCentroid(pixels, 0), HandleCentroid(pixels, 1), HandleCentroid(pixels, 2)};
}

} // namespace

TEST(GizmoDisplay, HandlesStayPutFarFromTheOrigin) {
    Tarn::Testing::DisplayContext display("tessary-gizmo-test", kGizmoViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    clear.clear = true;
    display.renderer->setClearOptions(clear);
    display.screen->getCamera()->setProjection(0, -0.05, 0.05, -0.05, 0.05, 0.1, 1000.0);

    Tarn::Context& context = *display.context;
    auto* target = new Tarn::Node(context);
    target->setParent(display.screen->getScene()->getRoot());
    Tarn::Gizmo* gizmo = context.createGizmo();
    gizmo->setParent(display.screen->getScene()->getRoot());
    gizmo->setTarget(target);
    gizmo->setOperation(Tarn::Gizmo::Translate);
    gizmo->setSpace(1);

    const auto orbit = [](double angle) {
        return double3(20.0 * std::sin(angle), 8.0, 20.0 * std::cos(angle));
    };
    // At the origin first: the reference.
    const double start = 0.6;
    const std::array<Centroid, 3> reference =
            RenderAt(display, target, gizmo, double3(0.0), orbit(start));
    for (const Centroid& c : reference) ASSERT_GT(c.count, 3) << "each arrow shows";

    // Far away (float steps of 1 m there), with the world origin near the camera as the
    // application keeps it; the camera orbits the target in steps far below a pixel.
    const double3 far(12345678.37, 35.2, -7654321.61);
    context.setWorldOrigin(far + double3(0, 0, 20));
    for (int step = 0; step < 4; ++step) {
        const std::array<Centroid, 3> seen =
                RenderAt(display, target, gizmo, far, orbit(start + step * 1e-5));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(seen[axis].count > 3, true) << "axis " << axis << " step " << step;
            EXPECT_NEAR(seen[axis].x, reference[axis].x, 1.0)
                    << "axis " << axis << " step " << step;
            EXPECT_NEAR(seen[axis].y, reference[axis].y, 1.0)
                    << "axis " << axis << " step " << step;
        }
    }
}
