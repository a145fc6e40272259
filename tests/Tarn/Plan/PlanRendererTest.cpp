/*
 * Draws plan objects through the plan's renderer into a screen's draw list on a no-op backend, and
 * judges the result mostly by how many vertices reach each buffer kind, so no pixels are compared.
 * The fixture connects context, screen, visitor, plan, delegator and renderer. A test hands over a
 * lambda, plan->draw() calls it through the delegator once a view is set up, and the lambda calls
 * the renderer directly. Drawing therefore has to happen inside that callback, where the base
 * style and the view's transform are on the list.
 */
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PlanTestView.h"

#include "Tarn/Core/CanvasBuffer.h"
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
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

using namespace Tarn::Plan;
using filament::math::double3;
using filament::math::mat4;
using Slot = Tarn::DrawListStyle::Slot;

namespace {

// Runs a callback as the delegator's drawing of each view.
class CallbackDelegator : public DelegatorImpl {
public:
    using DelegatorImpl::DelegatorImpl;
    // Without a callback the view stays empty, so a plan can be drawn before a test has set one.
    void drawView(const PlanView& view) override {
        if (draw) draw(view);
    }
    // Stays set until replaced. The lambda that added() installs refers to that call's locals, so
    // it is good only for the plan->draw() made there; set a new one before drawing again.
    std::function<void(const PlanView&)> draw;
};

class PlanRendererTest : public ::testing::Test {
protected:
    // The order matters: the visitor begins on the screen before the list is updated with it, and
    // the plan has its delegator and renderer before the screen is registered.
    void SetUp() override {
        context = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        screen = PlanTest::NewTopScreen(*context);
        list = screen->getScene()->getCanvas();
        visitor = std::make_unique<Tarn::SceneVisitor>(*context);
        visitor->begin(*screen);
        list->update(0.0f, *visitor);
        plan = Plan::create(*context);
        // The plain pointer is taken before the move, because the unique_ptr is null afterwards.
        // The plan then holds the object and the fixture only borrows it; the renderer is handled
        // the same way.
        auto d = std::make_unique<CallbackDelegator>(*plan);
        delegator = d.get();
        plan->setDelegator(std::move(d));
        auto r = std::make_unique<RendererImpl>(*plan);
        renderer = r.get();
        plan->setRenderer(std::move(r));
        plan->registerScreen(screen);
    }
    // The visitor was built on the context, so it goes first. The plain pointers are not deleted
    // here and must not be used after this.
    void TearDown() override {
        visitor.reset();
        context.reset();
    }

    // Vertices added to one buffer kind of the current layer while drawing inside a view; every
    // drawing must leave the style stack, the transform and the space domain as it found them.
    size_t added(int kind, const std::function<void()>& draw) {
        // Both counts start at 0, so the result is 0 if no view calls the lambda. With several
        // views the counts of the last one stand.
        size_t before = 0, after = 0;
        delegator->draw = [&](const PlanView&) {
            const size_t depth = list->styleStackSize();
            const int domain = list->spaceDomain();
            const mat4* transform = list->transform();
            // The matrix is copied, since comparing through the pointer alone would miss a change
            // made in place. A null transform is recorded as identity.
            const mat4 saved = transform ? *transform : mat4();
            before = list->buffer(list->layer(), kind)->vertexCount();
            draw();
            after = list->buffer(list->layer(), kind)->vertexCount();
            EXPECT_EQ(list->styleStackSize(), depth);
            EXPECT_EQ(list->spaceDomain(), domain);
            // A failing ASSERT returns from the lambda only, which works because the lambda
            // returns void; added() still goes on to return its difference. The check also guards
            // the dereference that follows.
            ASSERT_NE(list->transform(), nullptr);
            EXPECT_EQ(*list->transform(), saved);
        };
        plan->draw();
        return after - before;
    }

    std::unique_ptr<Tarn::Context> context;
    Tarn::Screen* screen = nullptr;
    Tarn::DrawList* list = nullptr;
    std::unique_ptr<Tarn::SceneVisitor> visitor;
    Plan* plan = nullptr;
    CallbackDelegator* delegator = nullptr;
    RendererImpl* renderer = nullptr;
};

// Three vertices forming a right angle. With a segment they are an open chain of two sides;
// without one the shape is left to be drawn as a closed ring of three.
Shape MakeRenderedShape(uint32_t kind, bool withSegment) {
    Shape shape;
    shape.data.flags = kind;
    shape.data.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}};
    if (withSegment) {
        Tarn::ShapeData::addSegment(shape.data, 3, Tarn::ShapeData::OpenChain{});
    }
    shape.flags |= Object::Changed;
    return shape;
}

} // namespace

// The amount is scaled by 255, cut to a whole number and added to each colour channel, while alpha
// is kept. In the first row 0x10 + 84 = 100 = 0x64; in the last, 127.5 becomes 127 and 0x80 + 127
// = 255, so white is reached exactly.
TEST(PlanRendererColors, BrightenTruncatesAndClamps) {
    struct Case {
        uint32_t color;
        float amount;
        uint32_t expected;
    } cases[] = {
            {0xff102030u, 0.33f, 0xff647484u}, // + 84 (0.33 x 255 = 84.15)
            {0x80f0f0f0u, 0.33f, 0x80ffffffu}, // clamped, alpha kept
            {0xff102030u, -0.33f, 0xff000000u},
            {0xff808080u, 0.5f, 0xfffffffu | 0xff000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(BrightenColor(c.color, c.amount), c.expected);
}

TEST_F(PlanRendererTest, BaseStyleAndSizeScopes) {
    const Tarn::DrawListStyle& s = renderer->baseStyle;
    EXPECT_EQ(s.getFloat(Slot::pointSize), 3.0f);
    EXPECT_EQ(s.getColor(Slot::pointColor), 0xffffffffu);
    EXPECT_EQ(s.getInt(Slot::pointShape), 1);
    EXPECT_EQ(s.getColor(Slot::fillColor), 0xff0000ffu);
    EXPECT_EQ(s.getInt(Slot::drawFlags), 3);
    EXPECT_EQ(s.getFloat(Slot::textSize), 10.0f);
    EXPECT_EQ(s.getColor(Slot::textShadowColor), 0x40000000u);
    EXPECT_EQ(renderer->emptyText, "(empty)");

    // The checks sit in the callback because they read the style in force during a view. Nothing
    // is counted, so added() is not used.
    delegator->draw = [&](const PlanView&) {
        EXPECT_EQ(list->style().getFloat(Slot::pointSize), 3.0f); // the base style is on
        const size_t depth = list->styleStackSize();
        // Line width keeps one ratio to point size, 0.15625: 4 gives 0.625, 6 gives 0.9375 and 8
        // gives 1.25. Change the two columns together.
        struct Sizes {
            int (RendererImpl::*push)();
            int (RendererImpl::*pop)();
            float point, line;
        } sizes[] = {{&RendererImpl::pushSmallStyle, &RendererImpl::popSmallStyle, 4.0f, 0.625f},
                     {&RendererImpl::pushMediumStyle, &RendererImpl::popMediumStyle, 6.0f, 0.9375f},
                     {&RendererImpl::pushLargeStyle, &RendererImpl::popLargeStyle, 8.0f, 1.25f}};
        // Depth and point size are checked after each pop, so a style left behind by one size is
        // caught before the next is pushed.
        for (const Sizes& size : sizes) {
            EXPECT_EQ((renderer->*size.push)(), 2);
            EXPECT_EQ(list->style().getFloat(Slot::pointSize), size.point);
            EXPECT_EQ(list->style().getFloat(Slot::lineWidth), size.line);
            EXPECT_EQ((renderer->*size.pop)(), 2);
            EXPECT_EQ(list->styleStackSize(), depth);
            EXPECT_EQ(list->style().getFloat(Slot::pointSize), 3.0f);
        }
    };
    plan->draw();
}

// Only relations between counts are tested, not exact numbers, so the way a line is split into
// vertices may change. The ring must exceed the open chain because it has one side more.
TEST_F(PlanRendererTest, ShapeOutlinesFillAndVertices) {
    ObjectDrawStyle plain;
    Shape open = MakeRenderedShape(Tarn::Impl::FeatureD::KindLines, true);
    Shape ring = MakeRenderedShape(Tarn::Impl::FeatureD::KindLines, false);
    const size_t openLines =
            added(Tarn::DrawList::Lines, [&] { renderer->drawShape(open, plain, nullptr); });
    const size_t ringLines =
            added(Tarn::DrawList::Lines, [&] { renderer->drawShape(ring, plain, nullptr); });
    EXPECT_GT(openLines, 0u);
    EXPECT_GT(ringLines, openLines); // no segments: one closed ring through all vertices

    Shape points = MakeRenderedShape(Tarn::Impl::FeatureD::KindPoints, true);
    EXPECT_EQ(added(Tarn::DrawList::Lines, [&] { renderer->drawShape(points, plain, nullptr); }),
              0u);
    ObjectDrawStyle withPoints;
    withPoints.points = 1;
    EXPECT_GT(added(Tarn::DrawList::Points,
                    [&] { renderer->drawShape(points, withPoints, nullptr); }),
              0u);

    Shape polygon = MakeRenderedShape(Tarn::Impl::FeatureD::KindPolygons, false);
    ObjectDrawStyle filled;
    filled.fill = 1;
    filled.fillAlpha = 0.5f;
    EXPECT_GT(added(Tarn::DrawList::Triangles,
                    [&] { renderer->drawShape(polygon, filled, nullptr); }),
              0u);
    EXPECT_EQ(
            added(Tarn::DrawList::Triangles, [&] { renderer->drawShape(polygon, plain, nullptr); }),
            0u);
    ObjectDrawStyle boxed;
    boxed.extra = 1;
    boxed.highlighted = 1;
    EXPECT_GT(added(Tarn::DrawList::Lines, [&] { renderer->drawShape(polygon, boxed, nullptr); }),
              added(Tarn::DrawList::Lines, [&] { renderer->drawShape(polygon, plain, nullptr); }));
    // A shape without vertices must add no lines even with the style that gives the polygon extra
    // ones.
    Shape empty;
    EXPECT_EQ(added(Tarn::DrawList::Lines, [&] { renderer->drawShape(empty, boxed, nullptr); }),
              0u);
}

TEST_F(PlanRendererTest, EdgeArrowsAndNodes) {
    GraphNode a, b;
    a.point = double3(0, 0, 0);
    b.point = double3(2, 0, 0);
    GraphEdge edge;
    edge.from = &a;
    edge.to = &b;
    ObjectDrawStyle style;
    // Only directions 0 and 1 put an arrow into the point buffer; 2 and the out-of-range 7 must
    // add nothing there.
    for (int direction : {0, 1, 2, 7}) {
        style.direction = direction;
        EXPECT_EQ(added(Tarn::DrawList::Points,
                        [&] { renderer->drawGraphEdge(edge, style, nullptr); }) > 0,
                  direction < 2)
                << direction;
    }
    // The loop above leaves direction at 7, so it is set back to 0 here.
    style.selected = 1;
    style.direction = 0;
    EXPECT_GT(added(Tarn::DrawList::Lines, [&] { renderer->drawGraphEdge(edge, style, nullptr); }),
              0u);

    ObjectDrawStyle nodeStyle;
    for (uint32_t marks : {0u, 0x1000u, 0x2000u, 0x3000u}) {
        // The assignment replaces all flags, so the kind bit has to be put back along with the
        // marks. Four mark patterns times two selection states make eight drawings.
        a.flags = Object::KindGraphNode | marks;
        for (uint8_t selected : {0, 1}) {
            nodeStyle.selected = selected;
            nodeStyle.highlighted = selected;
            EXPECT_GT(added(Tarn::DrawList::Points,
                            [&] { renderer->drawGraphNode(a, nodeStyle, nullptr); }),
                      0u);
        }
    }
}

TEST_F(PlanRendererTest, GuidesAreClippedToTheView) {
    GuideStyle both{0x1 | 0x8, 0.5f, 0.5f};
    EXPECT_GT(added(Tarn::DrawList::Lines,
                    [&] {
                        // The second vector is a direction, not another point: it equals the
                        // origin here, and two equal points would give no line.
                        renderer->drawGuideLine(double3(1, 0, 0), double3(1, 0, 0), both, nullptr);
                    }),
              0u);
    // A vertical line far beside the view (the camera sees x within -10..10).
    EXPECT_EQ(added(Tarn::DrawList::Lines,
                    [&] {
                        renderer->drawGuideLine(double3(500, 0, 0), double3(0, 1, 0),
                                                {0x1, 0.5f, 0.5f}, nullptr);
                    }),
              0u);
    GuideSet guides;
    guides.lines.push_back({double3(0, 0, 0), double3(1, 0, 0)});
    guides.lines.push_back({double3(0, 0, 0), double3(0, 0, -1)});
    // The crossing names its two lines by their index in guides.lines, 0 and 1, so the lines must
    // be added in this order.
    guides.crossings.push_back({double3(0, 0, 0), 0, 1});
    GuideSnap none, crossing;
    crossing.kind = GuideSnap::AtCrossing;
    const size_t plain =
            added(Tarn::DrawList::Lines, [&] { renderer->drawSnapGuides(guides, none, nullptr); });
    const size_t snapped = added(Tarn::DrawList::Lines,
                                 [&] { renderer->drawSnapGuides(guides, crossing, nullptr); });
    EXPECT_GT(plain, 0u);
    EXPECT_GT(snapped, plain);
    EXPECT_GT(added(Tarn::DrawList::Lines,
                    [&] {
                        // The second corner is left of the first (x 5 against 10), so the corners
                        // need not come sorted.
                        renderer->drawSelectionRect(double3(10, 10, 0), double3(5, 40, 0), nullptr,
                                                    nullptr);
                    }),
              0u);
    EXPECT_GT(added(Tarn::DrawList::Points,
                    [&] {
                        renderer->drawHandle(double3(1, 0, 0), HandleStyle{1, 0.2f, 1.0f}, nullptr);
                    }),
              0u);
}

TEST_F(PlanRendererTest, LabelTextBoxIsWrittenBackForPicking) {
    Label label;
    label.point = double3(1, 0, -1);
    ObjectDrawStyle style;
    const size_t glyphs =
            added(Tarn::DrawList::Glyphs, [&] { renderer->drawLabel(label, style, nullptr); });
    // Without glyphs there is no text width to compare, so the rest is skipped rather than failed.
    if (glyphs == 0) GTEST_SKIP() << "no default font in this build";
    const double emptyWidth = label.box.halfExtent.x; // "(empty)"
    EXPECT_GT(emptyWidth, 0.0);
    const std::string longer = "a much longer label text";
    label.setText(&longer, false);
    // Drawn only to refresh the box from the new text; the vertex count is ignored.
    added(Tarn::DrawList::Glyphs, [&] { renderer->drawLabel(label, style, nullptr); });
    EXPECT_GT(label.box.halfExtent.x, emptyWidth);

    GraphNode target;
    target.point = double3(-1, 0, 0);
    // The style keeps only a pointer, so the target node must outlive the drawing.
    style.target = &target;
    style.selected = 1;
    EXPECT_GT(added(Tarn::DrawList::Lines, [&] { renderer->drawLabel(label, style, nullptr); }),
              0u);
}
