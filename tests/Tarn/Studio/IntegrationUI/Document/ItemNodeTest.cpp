// The scene's pass over item nodes: the nodes of items that draw nothing stay out of it, and an
// item that comes to draw an overlay (an appendix joins it) or to hold nodes is visited again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "DocumentTestSupport.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

using Tarn::Node;
using Tarn::Screen;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

/// An engine context of the test's own: in the shared one, the screens of earlier tests may have
/// taken the 16 screen indices a pass admits nodes by.
struct OwnContext {
    std::unique_ptr<Tarn::Context> context =
            std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
};

/// A layer of three model items without a model (nodes of their own that show nothing) under a
/// screen's scene.
struct PassFixture : OwnContext, ProjectFixture {
    PassFixture() : ProjectFixture(kLayerGeneral, context.get()) {
        screen = new Screen(*context, nullptr);
        screen->setViewport(0, 0, 320, 200);
        screen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 500.0);
        root->node()->setParent(screen->getScene()->getRoot());
        for (ModelItem*& item : items) {
            item = AddItem<ModelItem>("model");
            item->node()->setParent(layer->node());
        }
    }
    ~PassFixture() { root->node()->setParent(nullptr); }

    /// One frame's pass: the nodes it visited.
    std::vector<Node*> pass() {
        context->resetNodes();
        screen->update();
        return screen->getScene()->getVisitor().visitedNodes;
    }
    static bool Has(const std::vector<Node*>& nodes, const Node* node) {
        return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
    }

    Screen* screen = nullptr;
    ModelItem* items[3] = {};
};

} // namespace

// Items that show nothing are not visited, nor are their layer and stage then; an appendix that
// draws an overlay brings its host (and the nodes above it) into the pass in the next frame, and
// draws there; the other items stay out.
TEST(ItemNodePass, OnlyItemsThatDrawAnOverlayAreVisited) {
    PassFixture f;
    std::vector<Node*> visited = f.pass();
    EXPECT_TRUE(PassFixture::Has(visited, f.root->node()));
    EXPECT_FALSE(PassFixture::Has(visited, f.stage->node()));
    EXPECT_FALSE(PassFixture::Has(visited, f.layer->node()));
    for (ModelItem* item : f.items) EXPECT_FALSE(PassFixture::Has(visited, item->node()));

    auto* overlay =
            static_cast<OverlayAppendix*>(f.items[1]->GetOrCreateAppendix(typeid(OverlayAppendix)));
    ASSERT_NE(overlay, nullptr);
    visited = f.pass();
    EXPECT_TRUE(PassFixture::Has(visited, f.stage->node()));
    EXPECT_TRUE(PassFixture::Has(visited, f.layer->node()));
    EXPECT_TRUE(PassFixture::Has(visited, f.items[1]->node()));
    EXPECT_FALSE(PassFixture::Has(visited, f.items[0]->node()));
    EXPECT_FALSE(PassFixture::Has(visited, f.items[2]->node()));
    EXPECT_EQ(overlay->drawn, 1);
    f.pass();
    EXPECT_EQ(overlay->drawn, 2); // in every frame

    // An item that joins the layer with its overlay is visited from its first frame.
    auto* late = f.AddItem<ModelItem>("late");
    auto* lateOverlay =
            static_cast<OverlayAppendix*>(late->GetOrCreateAppendix(typeid(OverlayAppendix)));
    f.pass();
    late->node()->setParent(f.layer->node());
    visited = f.pass();
    EXPECT_TRUE(PassFixture::Has(visited, late->node()));
    EXPECT_EQ(lateOverlay->drawn, 1);
}

// A node hung below a quiet item's node (a model's content, a panel) is visited, with the item's
// node, in the frame after it came; once it is gone the item is quiet again. The walk keeps the
// attachment order of the items it visits.
TEST(ItemNodePass, NodesBelowAnItemAreVisitedInOrder) {
    PassFixture f;
    f.pass();
    auto* content = new Node(*f.context);
    content->setParent(f.items[2]->node());
    f.items[0]->GetOrCreateAppendix(typeid(OverlayAppendix));
    std::vector<Node*> visited = f.pass();
    const auto at = [&](const Node* node) {
        return std::find(visited.begin(), visited.end(), node) - visited.begin();
    };
    ASSERT_TRUE(PassFixture::Has(visited, content));
    ASSERT_TRUE(PassFixture::Has(visited, f.items[2]->node()));
    EXPECT_FALSE(PassFixture::Has(visited, f.items[1]->node()));
    EXPECT_LT(at(f.layer->node()), at(f.items[0]->node()));
    EXPECT_LT(at(f.items[0]->node()), at(f.items[2]->node()));
    EXPECT_LT(at(f.items[2]->node()), at(content));

    f.context->destroy(content);
    visited = f.pass();
    EXPECT_FALSE(PassFixture::Has(visited, f.items[2]->node()));
    EXPECT_TRUE(PassFixture::Has(visited, f.items[0]->node()));
}

// A layer whose items are all quiet is itself left out by its stage, though the stage draws an
// overlay; a layer that draws one is visited without its quiet items.
TEST(ItemNodePass, AQuietLayerIsLeftOutByItsStage) {
    PassFixture f;
    f.stage->GetOrCreateAppendix(typeid(OverlayAppendix));
    std::vector<Node*> visited = f.pass();
    EXPECT_TRUE(PassFixture::Has(visited, f.stage->node()));
    EXPECT_FALSE(PassFixture::Has(visited, f.layer->node()));
    f.layer->GetOrCreateAppendix(typeid(OverlayAppendix));
    visited = f.pass();
    EXPECT_TRUE(PassFixture::Has(visited, f.layer->node()));
    for (ModelItem* item : f.items) EXPECT_FALSE(PassFixture::Has(visited, item->node()));
}
