/*
 * Runs the link handler on four graph nodes in a row and checks the joints, the history and the
 * list of candidates. A tap passes through pickTapped(), applyPending() and Manager().Flush(), and
 * joins the tapped node to the selected ones or parts them. The candidates are gathered by
 * refresh(), which repeats its walk only after the view has changed or resetLinks() was called.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PlanTestSession.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionJointVisitor.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;

namespace {

struct LinkSession : PlanTestSession {
    LinkSession() {
        handler = new LinkInteractionHandler(EngineContext());
        // The visitor works on the handler by reference and is handed over to it, so it needs no
        // cleanup here.
        handler->addVisitor(std::make_unique<LinkInteractionJointVisitor>(*handler));
        // The nodes stand at x = -6, -2, 2 and 6 and share one transit type, so each can be linked
        // to the others.
        for (int i = 0; i < 4; ++i) {
            nodes[i] = AddTo<GraphNodeItem>(route, "N");
            nodes[i]->GetPlanNode()->point = {-6.0 + 4.0 * i, 0, 0};
            nodes[i]->transitType = 1;
        }
        setMode(9);
    }
    ~LinkSession() { handler->destroy(); }

    // Maps ground to pixels at 10 pixels a unit: {0, 0, 4} becomes (100, 10). This fits only the
    // session's starting camera, and the height is ignored.
    Tarn::PickResult at(const double3& ground) {
        Tarn::PickResult pick;
        pick.fromScreen(*screen, 100.0 + 10.0 * ground.x, 50.0 - 10.0 * ground.z);
        return pick;
    }
    void tap(GraphNodeItem* node) {
        handler->pickTapped(at(node->GetPlanNode()->point));
        handler->applyPending();
        Manager().Flush();
    }

    LinkInteractionHandler* handler = nullptr;
    GraphNodeItem* nodes[4] = {};
};

} // namespace

// The editor's link handler is the active one until it ends: a handler that goes stops being
// active, so nothing reaches it afterwards.
TEST(LinkInteraction, AHandlerThatEndsIsNoLongerTheActiveOne) {
    // The active handler is shared state, so the earlier one is kept and put back at the end.
    LinkInteractionHandler* previous = LinkInteractionHandler::Active();
    auto* handler = new LinkInteractionHandler(EngineContext());
    LinkInteractionHandler::SetActive(handler);
    EXPECT_EQ(LinkInteractionHandler::Active(), handler);
    handler->destroy();
    EXPECT_EQ(LinkInteractionHandler::Active(), nullptr);
    LinkInteractionHandler::SetActive(previous);
}

TEST(LinkInteraction, TappingACandidateTogglesTheJoint) {
    LinkSession s;
    s.project->selection.Select(s.nodes[0]);
    const std::string before = s.dump();
    const int entries = Manager().History().Size();
    s.tap(s.nodes[1]);
    // A joint is held by both of its nodes, so both sides are checked.
    EXPECT_TRUE(s.nodes[0]->joints.contains(s.nodes[1]));
    EXPECT_TRUE(s.nodes[1]->joints.contains(s.nodes[0]));
    EXPECT_EQ(CurrentEntryName(), "Graph Node - Link Joint");
    s.tap(s.nodes[1]);
    EXPECT_FALSE(s.nodes[0]->joints.contains(s.nodes[1]));
    EXPECT_EQ(CurrentEntryName(), "Graph Node - Unlink Joint");
    EXPECT_EQ(Manager().History().Size(), entries + 2);
    Undo();
    Undo();
    EXPECT_EQ(s.dump(), before);
    // A tap on empty ground records nothing.
    s.handler->pickTapped(s.at({0, 0, 4}));
    s.handler->applyPending();
    Manager().Flush();
    // The undone entries still count, as they can be redone. Had the empty tap recorded anything,
    // it would have replaced them and the size would be entries + 1.
    EXPECT_EQ(Manager().History().Size(), entries + 2);
}

TEST(LinkInteraction, SeveralSelectedNodesAreJoinedInOneEntry) {
    LinkSession s;
    Identifiable* chosen[3] = {s.nodes[0], s.nodes[1], s.nodes[2]};
    s.project->selection.Assign(chosen, 3);
    const int entries = Manager().History().Size();
    s.tap(s.nodes[3]);
    // Three joints from one tap, yet a single undo step.
    EXPECT_EQ(Manager().History().Size(), entries + 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.nodes[3]->joints.contains(s.nodes[i])) << i;
}

TEST(LinkInteraction, CandidatesShareTheTransitTypeAndFollowTheView) {
    LinkSession s;
    s.nodes[2]->transitType = 2;
    s.project->selection.Select(s.nodes[0]);
    s.handler->refresh(s.at({0, 0, 0}));
    EXPECT_EQ(s.handler->candidates.size(), 2u); // neither the selected nor another transit type
    // The same view walks nothing again; a changed view does.
    s.handler->candidates.clear();
    // The list was emptied by hand, so it stays empty unless refresh() walks the nodes again;
    // moving the pointer alone is no reason to.
    s.handler->refresh(s.at({1, 0, 0}));
    EXPECT_TRUE(s.handler->candidates.empty());
    // Raising the eye to 12 changes the camera's matrix, which makes the next refresh() gather
    // nodes 1 and 3 again.
    s.screen->getCamera()->setModelMatrix(
            filament::math::mat4::lookAt(double3(0, 12, 0), double3(0), double3(0, 0, -1)));
    s.handler->refresh(s.at({1, 0, 0}));
    EXPECT_EQ(s.handler->candidates.size(), 2u);

    s.nodes[0]->transitType = 0;
    // The view is the same as at the last refresh(), so without this call the two old candidates
    // would stay listed.
    s.handler->resetLinks();
    s.handler->refresh(s.at({0, 0, 0}));
    EXPECT_TRUE(s.handler->candidates.empty());
}
