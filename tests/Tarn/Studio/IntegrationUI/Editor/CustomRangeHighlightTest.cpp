// The custom range of a selected item outlined in the views, and the issue a route-destination
// POI without a usable range reports.

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/Plan/PlanTestSession.h"
#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using Testing::PlanTestSession;

/// A session with a semantic room on the Shape layer, a shop POI and a route node whose
/// custom range it is, and a model item whose object configuration names it too.
struct RangeSession : PlanTestSession {
    RangeSession() {
        room = AddTo<GeometryItem>(shapes, "room");
        Tarn::Impl::FeatureD& shape = GeometryItem::GetShapeData(*room);
        shape.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
        Tarn::ShapeData::addSegment(shape, 4, Tarn::ShapeData::ClosedRing{});
        shop = AddTo<POIItem>(symbols, "shop");
        node = AddTo<GraphNodeItem>(route, "node");
        model = AddTo<ModelItem>(l1, "kiosk");
        RangeOf(shop).customRange.Assign(room);
        RangeOf(node).customRange.Assign(room);
        ModelAppendix().objectConfig.customRange.Assign(room);
    }
    static AppendixARCustomRange& RangeOf(Identifiable* host) {
        return *static_cast<AppendixARCustomRange*>(
                host->GetAppendix(typeid(AppendixARCustomRange)));
    }
    AppendixARModel& ModelAppendix() {
        return *static_cast<AppendixARModel*>(model->GetAppendix(typeid(AppendixARModel)));
    }
    DrawList& canvas() { return *screen->getScene()->getCanvas(); }
    std::size_t outlineVertices() { return canvas().buffer(2, DrawList::Lines)->vertexCount(); }
    /// The outline vertices one plan frame adds; the canvas keeps its styles and state.
    std::size_t framed() {
        const std::size_t before = outlineVertices();
        const std::size_t styles = canvas().styleStackSize();
        const std::size_t states = canvas().stateStackSize();
        const int layer = canvas().layer();
        frame();
        EXPECT_EQ(canvas().styleStackSize(), styles);
        EXPECT_EQ(canvas().stateStackSize(), states);
        EXPECT_EQ(canvas().layer(), layer);
        return outlineVertices() - before;
    }

    GeometryItem* room = nullptr;
    POIItem* shop = nullptr;
    GraphNodeItem* node = nullptr;
    ModelItem* model = nullptr;
};

TEST(CustomRangeHighlight, PlanViewsOutlineTheRangeOfTheSelectedItemOnly) {
    RegisterExpansionAR();
    RangeSession s;
    DocumentContext& document = DocumentContext::Instance();
    EXPECT_EQ(s.framed(), 0u); // nothing selected

    s.project->selection.Select(s.shop);
    const std::size_t outlined = s.framed();
    EXPECT_GT(outlined, 0u);
    EXPECT_EQ(outlined % 2, 0u); // drawn twice: darkened, then in the layer colour
    s.project->selection.Select(s.node);
    EXPECT_EQ(s.framed(), outlined);

    // Not while another mode is active, and not for a hidden or cleared range.
    document.SetCurrentMode(InteractionMode::POIStamping);
    EXPECT_EQ(s.framed(), 0u);
    document.SetCurrentMode(InteractionMode::Navigation);
    s.room->setHidden(true);
    EXPECT_EQ(s.framed(), 0u);
    s.room->setHidden(false);
    s.RangeOf(s.node).customRange.Assign(nullptr);
    EXPECT_EQ(s.framed(), 0u);
}

TEST(CustomRangeHighlight, AModelItemOutlinesItsRangeInTheScenePass) {
    RegisterExpansionAR();
    RangeSession s;
    s.frame();
    SceneVisitor visitor(Testing::EngineContext());
    visitor.begin(*s.screen);
    auto drawn = [&] {
        const std::size_t before = s.outlineVertices();
        const std::size_t styles = s.canvas().styleStackSize();
        s.ModelAppendix().drawOverlay(0.0, visitor);
        EXPECT_EQ(s.canvas().styleStackSize(), styles);
        return s.outlineVertices() - before;
    };
    EXPECT_EQ(drawn(), 0u);
    s.project->selection.Select(s.model);
    EXPECT_GT(drawn(), 0u);

    // The item's node draws it at the visit of every screen, not only at the frame's first.
    ItemNode* node = s.model->node();
    ASSERT_NE(node, nullptr);
    node->addFlags(Base::FLAG_PREPARED); // another screen visited it in this frame
    const std::size_t before = s.outlineVertices();
    node->update(0.0f, visitor);
    EXPECT_GT(s.outlineVertices(), before);
}

TEST(CustomRangeHighlight, ARouteDestinationWithoutAUsableRangeHasAnIssue) {
    RegisterExpansionAR();
    RangeSession s;
    AppendixARCustomRange& shop = s.RangeOf(s.shop);
    struct Case {
        const char* what;
        std::uint32_t usage;
        GeometryItem* range;
        bool issue;
    } const cases[] = {
            {"destination with its range", 1, s.room, false},
            {"destination without a range", 1, nullptr, true},
            {"plain POI without a range", 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.shop->usage = c.usage;
        shop.customRange.Assign(c.range);
        EXPECT_EQ(shop.hasIssue(), c.issue);
        EXPECT_EQ(shop.isValid(), c.range != nullptr);
    }
    // A destination whose range was hidden, and an inactive appendix.
    s.shop->usage = 1;
    shop.customRange.Assign(s.room);
    s.room->setHidden(true);
    EXPECT_TRUE(shop.hasIssue());
    s.room->setHidden(false);
    shop.setHidden(true);
    EXPECT_TRUE(shop.hasIssue());
    shop.setHidden(false);
    // A route node never needs a range: its appendix alone gives it no issue.
    s.RangeOf(s.node).customRange.Assign(nullptr);
    EXPECT_FALSE(s.RangeOf(s.node).hasIssue());
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
