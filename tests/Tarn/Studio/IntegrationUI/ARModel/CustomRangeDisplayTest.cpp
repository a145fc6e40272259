// The custom range of a selected POI outlined on screen, drawn by Filament's OpenGL backend
// under an X server (Xvfb with Mesa in the test runs) and read back.

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

#include <math/mat4.h>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace filament::math;

// Draws a selected POI's custom range over a top-down view, reads the frame back and compares
// single pixels. A project fixture holds a square room and a POI whose range refers to it, and a
// canvas callback lets the range draw its own overlay. The same draw runs before and after the
// selected bit is set, so the selection is what makes the two images differ.
constexpr int kSize = 64;

TEST(CustomRangeDisplay, ASelectedPOIOutlinesItsRangeInItsLayerColour) {
    Tarn::Testing::DisplayContext display("tessary-custom-range-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    RegisterARModel();
    // Ten units above the ground looking down, north up: ground (x, z) at pixel
    // (32 + 3.2 x, 32 - 3.2 z).
    Screen& screen = *display.screen;
    // At distance 0.1 the frustum reaches 0.1 to each side, so at distance 10 it reaches 10 units:
    // 20 units over 64 pixels give 3.2 pixels per unit.
    screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen.getCamera()->setModelMatrix(
            mat4::lookAt(double3(0, 10, 0), double3(0), double3(0, 0, -1)));

    Testing::ProjectFixture f(kLayerGeneral, display.context.get());
    f.layer->color = {1.0f, 0.0f, 0.0f};
    // The room covers pixels 16..48 both ways.
    auto* room = f.AddItem<GeometryItem>("room");
    Tarn::Impl::FeatureD& shape = GeometryItem::GetShapeData(*room);
    // The corners go round the square in order, because the ring joins neighbouring vertices and
    // closes from the fourth back to the first.
    shape.vertices = {{-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {-5, 0, -5}};
    Tarn::ShapeData::addSegment(shape, 4, Tarn::ShapeData::ClosedRing{});
    auto* shop = f.AddItem<POIItem>("shop");
    auto* range = static_cast<AppendixARCustomRange*>(
            shop->GetOrCreateAppendix(typeid(AppendixARCustomRange)));
    range->customRange.Assign(room);

    DrawList* canvas = screen.getScene()->getCanvas();
    canvas->setDrawCallback([range](Context*, Screen* view, DrawList* list) {
        list->beginView(view);
        list->pushStyleFloat(DrawListStyle::lineWidth, 3.0f);
        range->drawViewOverlay(*list);
        list->popStyle(1);
        list->endView();
    });
    auto draw = [&] {
        return Tarn::Testing::ReadBackFrames(*display.context, screen, *display.renderer,
                                             *display.swapChain, kSize,
                                             [canvas] { canvas->reset(); });
    };
    auto at = [](const std::vector<std::uint8_t>& pixels, int x, int y) {
        return Tarn::Testing::PixelAt(pixels, kSize, x, y);
    };

    const std::vector<std::uint8_t> unselected = draw();
    // (16, 32) is the middle of the room's left edge, 32 - 3.2 * 5, and the same pixel must be red
    // once the POI is selected.
    EXPECT_EQ(at(unselected, 16, 32), (std::array<int, 3>{0, 0, 0}))
            << "nothing while not selected";

    shop->state |= Statable::kSelected;
    const std::vector<std::uint8_t> pixels = draw();
    for (auto [x, y] :
         {std::pair{16, 32}, std::pair{48, 32}, std::pair{32, 16}, std::pair{32, 48}}) {
        SCOPED_TRACE(testing::Message() << "outline at " << x << ", " << y);
        const std::array<int, 3> c = at(pixels, x, y);
        EXPECT_GT(c[0], 100); // the layer's red
        EXPECT_LT(c[1], 40);
        EXPECT_LT(c[2], 40);
    }
    Tarn::Testing::ExpectColor(at(pixels, 32, 32), {0, 0, 0}, "inside: outlined, not filled");
    // Pixel (4, 4) lies 8.75 units from the centre on both axes, beyond the room's 5.
    Tarn::Testing::ExpectColor(at(pixels, 4, 4), {0, 0, 0}, "outside");
    // The callback holds a bare pointer to range, and f is destroyed before display, so it comes
    // off the canvas while range still exists.
    canvas->setDrawCallback(nullptr);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
