// The path-finding mode and its panel: taps on a top-down view set the route's endpoints, the
// Path Finder panel's keys and rows.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <imgui_internal.h>

#include "Studio/IntegrationUI/ARModel/FakeRouteServer.h"
#include "Studio/IntegrationUI/PropertyUI/WidgetTestSupport.h"
#include "Studio/IntegrationUI/ARModes/ModeSession.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PathFinderPanel.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PathFindingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Testing::Accepts;
using Testing::ModeSession;

TEST(PathFindingMode, TapsSetTheStartThenTheEndUntilATargetIsChosenAgain) {
    ModeSession s(PathFindingModeInteractionHandler::kMode);
    PathFindingModeInteractionHandler handler(Testing::EngineContext());
    handler.enabled = [] { return true; };
    PickResult a = s.pixel(90, 60), b = s.pixel(120, 40), c = s.pixel(60, 30);
    for (std::uint32_t code :
         {InteractableNode::EVENT_HOVER_BEGAN, InteractableNode::EVENT_HOVER_MOVED,
          InteractableNode::EVENT_HOVER_CANCELLED, InteractableNode::EVENT_TAP})
        EXPECT_TRUE(Accepts(handler, a, code)) << code;
    for (std::uint32_t code :
         {InteractableNode::EVENT_DRAG_BEGAN, InteractableNode::EVENT_DRAG_ENDED,
          InteractableNode::EVENT_DRAG_CANCELLED})
        EXPECT_FALSE(Accepts(handler, a, code)) << code;

    RoutePreview& routing = s.routing();
    auto tap = [&](PickResult& at) {
        handler.onPickEvent(InteractableNode::EVENT_TAP, &at);
        handler.step(s.canvas(), true);
        handler.step(s.canvas(), false); // a second screen of the same frame
    };
    tap(a);
    EXPECT_EQ(routing.from, (RouteEndpoint{s.ground(a), s.s1}));
    EXPECT_EQ(routing.pickTarget, 1);
    tap(b);
    EXPECT_EQ(routing.to, (RouteEndpoint{s.ground(b), s.s1}));
    EXPECT_EQ(routing.pickTarget, 2);
    tap(c); // no target: nothing changes
    EXPECT_EQ(routing.from, (RouteEndpoint{s.ground(a), s.s1}));
    EXPECT_EQ(routing.to, (RouteEndpoint{s.ground(b), s.s1}));

    // A tap on the current start only moves on to the end, and keeps the route found.
    routing.pickTarget = 0;
    routing.segments = {RouteSegment{{double3(0.0), double3(1.0)}, s.s1}};
    tap(a);
    EXPECT_EQ(routing.pickTarget, 1);
    EXPECT_EQ(routing.segments.size(), 1u);
    tap(c);
    EXPECT_EQ(routing.to, (RouteEndpoint{s.ground(c), s.s1}));
    EXPECT_TRUE(routing.segments.empty());

    // Outside the mode taps are left alone.
    s.setMode(0);
    routing.pickTarget = 0;
    tap(b);
    EXPECT_EQ(routing.pickTarget, 0);
}

class PathFinderPanelTest : public Testing::WidgetTest {
protected:
    PathFinderPanelTest() {
        RegisterARModel();
        AppendixARProject::GiveDefault(f.project);
        f.project->stages = {f.s1, f.s2};
        Layer* route = f.AddLayer(f.s1, "Route");
        Layer::ApplyLayerType(route, kLayerRoute);
        auto* west = f.AddTo<GraphNodeItem>(route, "west");
        west->GetPlanNode()->point = {-5.0, 0.0, 0.0};
        auto* east = f.AddTo<GraphNodeItem>(route, "east");
        east->GetPlanNode()->point = {5.0, 0.0, 0.0};
        f.AddEdge(route, "west-east", west, east);
        routing().refresh(f.project); // as the appendix does every frame
        routing().from = {double3(-4.0, 0.0, 1.0), f.s1};
        routing().to = {double3(4.0, 0.0, 1.0), f.s1};
    }
    RoutePreview& routing() { return *AppendixARProject::Of(f.project)->routing; }
    /// One frame of the panel with these keys down in this frame.
    void frameWithKeys(std::initializer_list<int> down) {
        InputSnapshot keys{};
        int slot = 0;
        for (int code : down) {
            keys.keys[slot].code = static_cast<std::uint8_t>(code);
            keys.keys[slot++].state = InputSnapshot::KEY_DOWN | InputSnapshot::STATE_CHANGED;
        }
        frame([&] { RenderPathFinderPanel(routing(), &keys); });
    }
};

TEST_F(PathFinderPanelTest, SpaceMovesTheTargetOnAndReturnFindsTheRoute) {
    routing().pickTarget = 1;
    for (int expected : {2, 0, 1}) {
        frameWithKeys({44});
        EXPECT_EQ(routing().pickTarget, expected);
    }
    // Space and Return together: only Space acts.
    frameWithKeys({44, 40});
    EXPECT_EQ(routing().pickTarget, 2);
    EXPECT_TRUE(routing().segments.empty());
    frameWithKeys({40});
    ASSERT_EQ(routing().segments.size(), 1u);
    EXPECT_EQ(routing().segments[0].stage, f.s1);
    EXPECT_GE(routing().segments[0].points.size(), 2u);
}

TEST_F(PathFinderPanelTest, RemoteRowsShowWithTheRemoteClientAndItsHostWaitsForConsent) {
    const std::set<ImGuiID> local = hovered([&] { RenderPathFinderPanel(routing(), nullptr); });
    EXPECT_FALSE(local.count(id("URL")));
    // The service refuses the connection, as a closed port does.
    Testing::FakeRouteServer service;
    routing().clientType = 1;
    routing().remoteClient->url = "http://127.0.0.1:9/never-asked";
    const std::set<ImGuiID> remote = hovered([&] { RenderPathFinderPanel(routing(), nullptr); });
    EXPECT_TRUE(remote.count(id("URL")));
    // A drag over doubles is a group of one field per component.
    EXPECT_TRUE(remote.count(id([] {
        ImGui::PushID("Simplification Tolerance");
        ImGui::PushID(0);
        const ImGuiID field = ImGui::GetID("");
        ImGui::PopID();
        ImGui::PopID();
        return field;
    })));

    frameWithKeys({40});
    EXPECT_EQ(routing().remoteState(), RoutePreview::RemoteState::AwaitingConsent);
    EXPECT_FALSE(RoutePreview::IsHostAllowed("127.0.0.1:9"));
    ImVec2 at;
    auto body = [&] { RenderPathFinderPanel(routing(), nullptr); };
    ASSERT_TRUE(locate(id("Allow"), body, &at));
    click(at, body);
    EXPECT_TRUE(RoutePreview::IsHostAllowed("127.0.0.1:9"));
    EXPECT_EQ(routing().remoteState(), RoutePreview::RemoteState::Running);
    // The refused request ends on its worker; the test waits for it rather than leaving it
    // running into the program's exit.
    for (int i = 0; i < 500 && routing().remoteState() == RoutePreview::RemoteState::Running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        routing().refresh(f.project);
    }
    EXPECT_EQ(routing().remoteState(), RoutePreview::RemoteState::Idle);
    EXPECT_EQ(service.taken().size(), 1u);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
