// A plan node with a filled shape, a graph edge between two nodes and a label, drawn by the
// default renderer through Filament's OpenGL backend under an X server (Xvfb with Mesa in the
// test runs), read back and checked region by region; then picked at window points.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <filament/View.h>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/DelegatorImpl.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/RendererImpl.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Scene/Screen.h"

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

using namespace Tarn::Plan;
using filament::math::double3;
using filament::math::mat4;
using Slot = Tarn::DrawListStyle::Slot;

namespace {

constexpr int kSize = 64;

std::array<int, 3> At(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::uint8_t* p = &pixels[(std::size_t(kSize - 1 - y) * kSize + x) * 4];
    return {p[0], p[1], p[2]};
}

// Draws the objects of the view's screen with the default renderer, the edge wide and the
// nodes large and green.
class SceneDelegator : public DelegatorImpl {
public:
    using DelegatorImpl::DelegatorImpl;
    void prepare(const std::vector<PlanView>& views) override {
        for (const PlanView& view : views) {
            ObjectSet& set = *plan->findObjectSet(view.screen);
            set.clear();
            for (Object* object : objects) set.add(object);
        }
    }
    void drawView(const PlanView& view) override {
        Renderer& r = *renderer();
        const ObjectSet& set = *plan->findObjectSet(view.screen);
        ObjectDrawStyle style;
        for (Shape* shape : set.shapes) {
            style.fill = 1;
            style.fillAlpha = 1.0f;
            r.drawShape(*shape, style, nullptr);
        }
        PlanStyleScope wide(*view.drawList);
        wide.number(Slot::lineWidth, 4.0f)
                .number(Slot::pointSize, 12.0f)
                .color(Slot::pointColor, 0xff00ff00u)
                .color(Slot::lineColor, 0xffff0000u);
        for (GraphEdge* edge : set.edges) {
            ObjectDrawStyle edgeStyle;
            edgeStyle.direction = 2;
            r.drawGraphEdge(*edge, edgeStyle, nullptr);
        }
        for (GraphNode* node : set.nodes) r.drawGraphNode(*node, ObjectDrawStyle{}, nullptr);
        PlanStyleScope text(*view.drawList);
        text.number(Slot::textSize, 16.0f);
        for (Label* label : set.labels) r.drawLabel(*label, ObjectDrawStyle{}, nullptr);
    }
    std::vector<Object*> objects;
};

} // namespace

TEST(PlanDisplay, DrawsShapesGraphAndLabelsAndPicksThem) {
    Tarn::Testing::DisplayContext display("tessary-plan-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Screen& screen = *display.screen;
    // Ten units above the ground looking down, north up: ground (x, z) at pixel
    // (32 + 3.2 x, 32 - 3.2 z).
    screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen.getCamera()->setModelMatrix(
            mat4::lookAt(double3(0, 10, 0), double3(0), double3(0, 0, -1)));

    Plan* plan = Plan::create(*display.context);
    plan->setParent(screen.getScene()->getRoot());
    auto owned = std::make_unique<SceneDelegator>(*plan);
    SceneDelegator& delegator = *owned;
    plan->setDelegator(std::move(owned));
    plan->setRenderer(std::make_unique<RendererImpl>(*plan));
    plan->registerScreen(&screen);

    // A red square in the lower left quadrant (pixels 3..29).
    Shape square;
    square.data.flags = Tarn::Impl::FeatureD::KindPolygons;
    square.data.vertices = {{-9, 0, 9}, {-1, 0, 9}, {-1, 0, 1}, {-9, 0, 1}};
    square.flags |= Object::Changed;
    // A blue edge across the upper right quadrant between two green nodes.
    GraphNode a, b;
    a.point = double3(2, 0, -5);   // pixel (38, 48)
    b.point = double3(8.5, 0, -5); // pixel (59, 48)
    GraphEdge edge;
    edge.from = &a;
    edge.to = &b;
    // A label in the lower right quadrant.
    Label label;
    label.point = double3(5, 0, 5); // pixel (48, 16)
    const std::string text = "WW";
    label.setText(&text, false);
    delegator.objects = {&square, &edge, &a, &b, &label};

    Tarn::DrawList* canvas = screen.getScene()->getCanvas();
    const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            *display.context, screen, *display.renderer, *display.swapChain, kSize, [&] {
                canvas->reset();
                plan->reset();
            });

    const auto expect = [&](int x, int y, std::array<int, 3> colour, const char* what) {
        const auto c = At(pixels, x, y);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], colour[i], 60) << what << " channel " << i;
    };
    expect(16, 16, {255, 0, 0}, "filled square");
    expect(48, 48, {0, 0, 255}, "edge");
    expect(38, 48, {0, 255, 0}, "first node");
    expect(59, 48, {0, 255, 0}, "second node");
    expect(16, 48, {0, 0, 0}, "empty upper left");
    int ink = 0;
    for (int y = 8; y < 24; ++y) {
        for (int x = 36; x < 62; ++x) ink += At(pixels, x, y)[1] > 128 ? 1 : 0;
    }
    EXPECT_GT(ink, 10) << "label text";

    // Picking at window points: the first object that answers.
    const auto pickAt = [&](double x, double y) -> Object* {
        Tarn::ScreenProjectionState pointer;
        pointer.fromScreen(screen, x, y);
        for (Object* object :
             {static_cast<Object*>(&a), static_cast<Object*>(&b), static_cast<Object*>(&edge),
              static_cast<Object*>(&label), static_cast<Object*>(&square)}) {
            if (object->pickBody(&pointer, 4.0f, nullptr, 0, 1 << 30) >= 0) return object;
        }
        return nullptr;
    };
    EXPECT_EQ(pickAt(16, 16), &square);
    EXPECT_EQ(pickAt(38, 48), &a);
    EXPECT_EQ(pickAt(59, 47), &b);
    EXPECT_EQ(pickAt(48, 49), &edge);
    EXPECT_EQ(pickAt(48, 16), &label); // over its last drawn text box
    EXPECT_EQ(pickAt(16, 48), nullptr);
}
