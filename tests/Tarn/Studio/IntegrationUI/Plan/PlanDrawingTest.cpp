/*
 * Checks what plan drawing helpers leave in a draw list: the style stack, the packed colours and
 * the line vertices. Each test builds a session and then a scope that draws one frame and reopens
 * the canvas and renderer views, so the helpers can be called directly. The scope notes the style
 * depth at that point, and tests compare against it to show that pushes and pops balance. Declare
 * the scope after the session, because its destructor still uses the session's draw list.
 */
#include <gtest/gtest.h>

#include "PlanTestSession.h"
#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanOverlays.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using Slot = Tarn::DrawListStyle::Slot;

namespace {

// Runs drawing inside the session's view as the plan node does, with the renderer's view set.
struct ViewScope {
    explicit ViewScope(PlanTestSession& s) : session(s) {
        s.frame();
        renderer = static_cast<PlanRenderer*>(s.plan->renderer());
        list = s.screen->getScene()->getCanvas();
        list->beginView(s.screen);
        renderer->beginView(s.plan->views().at(0));
        // Taken after both views have begun, so styles pushed while opening them count as part of
        // the baseline.
        depth = list->styleStackSize();
    }
    ~ViewScope() { list->endView(); }
    // Counts line vertices in the current layer's buffer. The count is a running total, so callers
    // subtract an earlier reading to get what one call added.
    std::size_t lines() {
        return list->buffer(list->layer(), Tarn::DrawList::Lines)->vertexCount();
    }

    PlanTestSession& session;
    PlanRenderer* renderer = nullptr;
    Tarn::DrawList* list = nullptr;
    std::size_t depth = 0;
};

} // namespace

TEST(PlanDrawing, ObjectStylesOfOneLayerNestAndPopOnce) {
    PlanTestSession s;
    ViewScope view(s);
    Tarn::Plan::ObjectDrawStyle style;
    s.l1->color = {1.0f, 0.5f, 0.0f}; // G1 and N1 lie in L1
    Tarn::Plan::Object* inner = s.n1->planObject();
    Tarn::Plan::Object* outer = s.g1->planObject();
    EXPECT_EQ(view.renderer->beginObjectStyle(outer, style, nullptr), 7);
    // Red sits in the low byte and alpha in the high one: 1.0 gives FF, 0.5 gives 80, blue 0 gives
    // 00, and opaque alpha gives FF.
    EXPECT_EQ(view.list->style().getColor(Slot::lineColor), 0xFF0080FFu);
    EXPECT_EQ(view.renderer->beginObjectStyle(inner, style, nullptr), 0); // same layer: counted
    EXPECT_EQ(view.renderer->endObjectStyle(), 0);
    EXPECT_EQ(view.list->styleStackSize(), view.depth + 7);
    EXPECT_EQ(view.renderer->endObjectStyle(), 7);
    EXPECT_EQ(view.list->styleStackSize(), view.depth);
    EXPECT_EQ(view.renderer->endObjectStyle(), 0); // unbalanced: nothing popped
    EXPECT_EQ(view.list->styleStackSize(), view.depth);
}

TEST(PlanDrawing, OtherStagesAreFaded) {
    PlanTestSession s;
    ViewScope view(s);
    s.l3->color = {0.0f, 1.0f, 0.0f};
    // Both layers get the same colour, so a difference in alpha below comes from the stage and not
    // from the colour.
    s.l1->color = {0.0f, 1.0f, 0.0f};
    ASSERT_EQ(PushLayerColorStyle(*view.list, s.l1, 0.0f, 0.5f), 7);
    EXPECT_EQ(view.list->style().getColor(Slot::pointColor) >> 24, 255u);
    view.list->popStyle(7);
    ASSERT_EQ(PushLayerColorStyle(*view.list, s.l3, 0.0f, 0.5f), 7); // stage S2 is not current
    EXPECT_LT(view.list->style().getColor(Slot::pointColor) >> 24, 255u);
    EXPECT_EQ(view.list->style().getColor(Slot::textOutlineColor) >> 24, 0u);
    EXPECT_EQ(view.list->style().getFloat(Slot::textOutlineThickness), 0.0f);
    view.list->popStyle(7);
    // Brightened colours are clamped.
    PushLayerColorStyle(*view.list, s.l1, 0.33f, 0.5f);
    // The mask drops alpha. Adding 0.33 lifts red and blue from 0 to 0.33 * 255, about 84 or 0x54,
    // while green would reach 1.33 and stays at FF.
    EXPECT_EQ(view.list->style().getColor(Slot::lineColor) & 0xFFFFFFu, 0x54FF54u);
    view.list->popStyle(7);
}

TEST(PlanDrawing, JointsDrawOneLinePerDirectionWhenApartOnScreen) {
    PlanTestSession s;
    GraphNodeItem* a = s.AddTo<GraphNodeItem>(s.route, "A");
    GraphNodeItem* b = s.AddTo<GraphNodeItem>(s.route, "B");
    a->GetPlanNode()->point = {-5, 0, 0};
    b->GetPlanNode()->point = {5, 0, 0};
    ViewScope view(s);
    struct Case {
        float ab, ba;
        double apart;
        std::size_t lines;
    } cases[] = {{1, 1, 10, 2}, {1, 0, 10, 1}, {0, 1, 10, 1}, {1, 1, 2, 0}};
    for (const Case& c : cases) {
        // A stays at x = -5, so a distance of 10 puts B at 5 and a distance of 2 puts it at -3.
        b->GetPlanNode()->point = {-5 + c.apart, 0, 0};
        const std::size_t before = view.lines();
        DrawJointLink(*view.renderer, {a, b, c.ab, c.ba});
        // A polyline of two points is one segment: two line vertices per direction... or none.
        const std::size_t drawn = view.lines() - before;
        EXPECT_EQ(drawn == 0, c.lines == 0) << c.apart;
        if (c.lines == 2) {
            // Measures a single direction at the same distance, so the two-way case needs no fixed
            // vertex count.
            const std::size_t one = [&] {
                const std::size_t start = view.lines();
                DrawJointLink(*view.renderer, {a, b, 1, 0});
                return view.lines() - start;
            }();
            EXPECT_EQ(drawn, 2 * one);
        }
        EXPECT_EQ(view.list->styleStackSize(), view.depth);
    }
}
