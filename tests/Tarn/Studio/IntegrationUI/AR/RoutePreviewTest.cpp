// The route preview over a two-floor project: the local graph built from the stages' route layers
// (stairs and an elevator between the floors), its lazy rebuilds, and the remote client run off
// the frame against a route service on the loopback interface.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "Http/FakeServer.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Route/RouteLocalClient.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Route/RouteService.h"
#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/AR/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AR/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Http::Testing::FakeServer;
using Testing::CommandFixture;
using Testing::RunCommand;

/**
 * Two floors 4.5 apart, each a Route layer with a corridor st (x 0) - mid (x 10) - el (x 20):
 * stairs join the st nodes (transit 7), an elevator the el nodes (transit 6). The route asked
 * for goes from (9, 0, 1) upstairs to (1, 0, 1).
 */
struct TwoFloorProject : CommandFixture {
    TwoFloorProject() {
        RegisterExpansionAR()->onProjectInflated(project);
        appendix = static_cast<AppendixARProject*>(project->GetAppendix(typeid(AppendixARProject)));
        GraphNodeItem* stairs[2] = {};
        GraphNodeItem* lifts[2] = {};
        for (int level = 0; level < 2; ++level) {
            Stage* floor = AddStage(root, level == 0 ? "F1" : "F2");
            floor->elevation = 4.5f * static_cast<float>(level);
            floor->height = floor->elevation;
            Layer* route = AddLayer(floor, "Route");
            Layer::ApplyLayerType(route, kLayerRoute);
            stairs[level] = Node(route, "st", 0.0, 7);
            GraphNodeItem* mid = Node(route, "mid", 10.0, 0);
            lifts[level] = Node(route, "el", 20.0, 6);
            AddEdge(route, "st-mid", stairs[level], mid);
            AddEdge(route, "mid-el", mid, lifts[level]);
            floors[level] = floor;
        }
        for (GraphNodeItem** pair : {stairs, lifts}) {
            pair[0]->joints.insert({pair[1], 1.0f});
            pair[1]->joints.insert({pair[0], 1.0f});
        }
        upperStairs = stairs[1];
        project->stages = {s1, s2, floors[0], floors[1]};
        preview().refresh(project);
        preview().from = {double3(9.0, 0.0, 1.0), floors[0]};
        preview().to = {double3(1.0, 0.0, 1.0), floors[1]};
    }
    GraphNodeItem* Node(Layer* route, const char* name, double x, int transit) {
        auto* node = AddTo<GraphNodeItem>(route, name);
        node->GetPlanNode()->point = {x, 0.0, 0.0};
        node->transitType = transit;
        return node;
    }
    RoutePreview& preview() { return *appendix->routing; }

    AppendixARProject* appendix = nullptr;
    Stage* floors[2] = {};
    GraphNodeItem* upperStairs = nullptr;
};

TEST(RoutePreviewLocal, ConnectionTypesGiveStairsOrElevatorWithEachStagesElevation) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    struct Case {
        int type;
        bool found;
        double crossingX; // where the route leaves the first floor
    } cases[] = {{0, true, 0.0}, {2, true, 20.0}, {3, true, 0.0}, {1, false, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        preview.localClient->setConnectionType(c.type);
        ASSERT_EQ(preview.findPath(), c.found);
        if (!c.found) {
            EXPECT_TRUE(preview.segments.empty());
            continue;
        }
        ASSERT_EQ(preview.segments.size(), 2u);
        for (int level = 0; level < 2; ++level) {
            const RouteSegment& segment = preview.segments[level];
            EXPECT_EQ(segment.stage, f.floors[level]);
            ASSERT_GE(segment.points.size(), 2u);
            for (const double3& point : segment.points) {
                EXPECT_DOUBLE_EQ(point.y, f.floors[level]->elevation);
            }
        }
        EXPECT_DOUBLE_EQ(preview.segments[0].points.front().x, 9.0);
        EXPECT_NEAR(preview.segments[0].points.back().x, c.crossingX, 1e-4);
        EXPECT_NEAR(preview.segments[1].points.front().x, c.crossingX, 1e-4);
        EXPECT_DOUBLE_EQ(preview.segments[1].points.back().x, 1.0);
    }
}

TEST(RoutePreviewLocal, TheGraphIsRebuiltOnceAfterEachChange) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    ASSERT_TRUE(preview.findPath());
    ASSERT_TRUE(preview.findPath());
    EXPECT_EQ(preview.graphBuilds, 1u);
    preview.refresh(f.project); // nothing changed
    ASSERT_TRUE(preview.findPath());
    EXPECT_EQ(preview.graphBuilds, 1u);

    // The upper stairs move 30 along x through the editor's move command: the stairs are now
    // farther than the elevator, so the new graph takes the elevator.
    RunCommand<CommandPlanObjectTranslate>(f.upperStairs->GetPlanNode(), double3(30.0, 0.0, 0.0));
    preview.refresh(f.project);
    preview.refresh(f.project);
    ASSERT_TRUE(preview.findPath());
    ASSERT_TRUE(preview.findPath());
    EXPECT_EQ(preview.graphBuilds, 2u);
    EXPECT_NEAR(preview.segments[0].points.back().x, 20.0, 1e-4);

    // An edit of the global path-finder configuration in its inspector marks the graph too.
    PathFinderConfigAR* config = f.appendix->pathFinderConfig;
    ASSERT_NE(config, nullptr);
    config->pending |= PathFinderConfigAR::kPendingOptions;
    preview.refresh(f.project);
    EXPECT_EQ(config->pending & PathFinderConfigAR::kPendingOptions, 0u);
    ASSERT_TRUE(preview.findPath());
    EXPECT_EQ(preview.graphBuilds, 3u);
}

TEST(RoutePreviewLocal, JointsSpanTheStageHeightsAndDeadEndpointsFindNothing) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    ASSERT_TRUE(preview.findPath());
    // The stairs stand straight above each other: their joint is as long as the floors are
    // apart; the elevator's the same.
    const auto& joints = preview.localClient->service().site.joints.at("F1");
    ASSERT_EQ(joints.size(), 2u);
    for (const auto& joint : joints) EXPECT_FLOAT_EQ(joint.length, 4.5f);

    // A deleted stage ends the preview of routes that touch it.
    f.project->stages.pop_back();
    f.project->DestroyObject(f.floors[1]);
    EXPECT_FALSE(preview.findPath());
    EXPECT_TRUE(preview.segments.empty());
    // So does an unknown client type.
    preview.to = {double3(12.0, 0.0, 0.0), f.floors[0]};
    preview.clientType = 7;
    EXPECT_FALSE(preview.findPath());
}

TEST(RoutePreviewLocal, AProjectFileGivesItsRouteLayerAsTheGraph) {
    // A loop W (3, -4) - NW (3, -7) - NE (6, -7) - E (6, -4) with no way straight across.
    RegisterExpansionAR();
    ASSERT_TRUE(OpenProject(std::string(TESSARY_TEST_DATA_DIR) + "/Studio/RouteLoop.tsproj"));
    Project* project = DocumentContext::Instance().GetCurrentProject();
    AppendixARProject* appendix = AppendixARProject::Of(project);
    ASSERT_NE(appendix, nullptr);
    appendix->update();
    RoutePreview& preview = *appendix->routing;
    ASSERT_EQ(project->stages.size(), 1u);
    preview.from = {double3(3.2, 0.0, -3.8), project->stages[0]};
    preview.to = {double3(5.8, 0.0, -3.8), project->stages[0]};
    ASSERT_TRUE(preview.findPath());
    ASSERT_EQ(preview.segments.size(), 1u);
    std::vector<double3> corners;
    for (const double3& point : preview.segments[0].points) {
        if (point.z < -6.9) corners.push_back(point);
    }
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_NEAR(corners[0].x, 3.0, 1e-4);
    EXPECT_NEAR(corners[1].x, 6.0, 1e-4);
}

TEST(RoutePreviewLocal, ANewProjectResetsTheEndpoints) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    preview.refresh(nullptr);
    EXPECT_EQ(preview.project, nullptr);
    EXPECT_EQ(preview.from.stage, nullptr);
    EXPECT_EQ(preview.to.stage, nullptr);
    EXPECT_TRUE(preview.graphDirty);
    EXPECT_FALSE(preview.findPath());
}

// --- the remote route service ---------------------------------------------------------------

/// Calls refresh once per "frame" until the remote request is taken up; the longest single
/// frame, in milliseconds, goes to `longestFrame`.
bool RunFramesUntilIdle(RoutePreview& preview, Project* project, double seconds,
                        double* longestFrame) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    *longestFrame = 0.0;
    while (Clock::now() < end) {
        const auto start = Clock::now();
        preview.refresh(project);
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        *longestFrame = std::max(*longestFrame, took);
        if (preview.remoteState() == RoutePreview::RemoteState::Idle) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return false;
}

TEST(RoutePreviewRemote, TheFirstRequestWaitsForTheHostThenTheReplyBecomesTheRoute) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    const std::string reply =
            R"({"paths":[{"area":"F1","v":[9,0,1]},{"area":"F1","v":[0,0,0]},)"
            R"({"area":"F2","v":[0,4.5,0]},{"area":"F2","v":[1,4.5,1]}],"distance":12})";
    FakeServer server([&](const std::string&) { return FakeServer::Reply(200, reply); });
    preview.clientType = 1;
    preview.remoteClient->url = server.address() + "/route";
    preview.remoteClient->tolerance = 0.5;
    preview.localClient->setConnectionType(3);
    preview.remoteClient->setConnectionType(3);

    // The address came with the project: nothing is sent before the user allows its host.
    EXPECT_FALSE(preview.findPath());
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::AwaitingConsent);
    EXPECT_EQ(preview.pendingHost(), server.address().substr(7));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.requests().empty());

    preview.allowHost(preview.pendingHost());
    double longest = 0.0;
    ASSERT_TRUE(RunFramesUntilIdle(preview, f.project, 10.0, &longest));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(Http::Testing::RequestBody(server.requests()[0]),
              R"({"connectionType":3,"end":[1.0,0.0,1.0,"F2"],"start":[9.0,0.0,1.0,"F1"],)"
              R"("tolerance":0.5})");
    ASSERT_EQ(preview.segments.size(), 2u);
    EXPECT_EQ(preview.segments[0].stage, f.floors[0]);
    EXPECT_EQ(preview.segments[1].stage, f.floors[1]);
    EXPECT_EQ(preview.segments[1].points.size(), 2u);
    EXPECT_DOUBLE_EQ(preview.segments[1].points[0].y, 4.5);

    // The host stays allowed: the next request goes out at once.
    EXPECT_FALSE(preview.findPath());
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::Running);
    ASSERT_TRUE(RunFramesUntilIdle(preview, f.project, 10.0, &longest));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(RoutePreviewRemote, AServiceThatNeverAnswersTimesOutWhileFramesGoOn) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    FakeServer silent([](const std::string&) { return std::string(); });
    preview.clientType = 1;
    preview.remoteClient->url = silent.address() + "/route";
    preview.remoteClient->timeoutSeconds = 1;
    preview.allowHost(RoutePreview::HostOf(preview.remoteClient->url));
    Testing::TakeLogLines();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(preview.findPath());
    const double asked =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    EXPECT_LT(asked, 250.0); // the frame that asks does not wait for the service
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::Running);

    double longest = 0.0;
    ASSERT_TRUE(RunFramesUntilIdle(preview, f.project, 15.0, &longest));
    EXPECT_LT(longest, 250.0); // no frame waited for it either
    EXPECT_TRUE(preview.segments.empty());
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "RouteRemoteClient::request() -> invalid response"));
}

TEST(RoutePreviewRemote, OnlyWebAddressesAreAsked) {
    struct Case {
        const char* url;
        const char* host;
    } cases[] = {{"http://127.0.0.1:8080/route", "127.0.0.1:8080"},
                 {"HTTPS://User@Route.Example/api?x=1", "route.example"},
                 {"file:///etc/passwd", ""},
                 {"ftp://route.example/", ""},
                 {"route.example", ""}};
    for (const Case& c : cases) EXPECT_EQ(RoutePreview::HostOf(c.url), c.host) << c.url;

    TwoFloorProject f;
    f.preview().clientType = 1;
    f.preview().remoteClient->url = "file:///etc/passwd";
    EXPECT_FALSE(f.preview().findPath());
    EXPECT_EQ(f.preview().remoteState(), RoutePreview::RemoteState::Idle);
}

// Quitting while a remote route request waits on a service that never answers: the editor's
// shutdown stops the request at once, its worker ends before the project and the program's
// static objects go, and the program exits cleanly. Run in a child process of its own, as the
// stop ends the process-wide request pool.
TEST(RoutePreviewRemoteDeathTest, QuittingWhileARequestWaitsStopsItAndExitsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quitWhileWaiting = [] {
        FakeServer silent([](const std::string&) { return std::string(); });
        TwoFloorProject f; // std::exit leaves it alone; the shutdown disposes its project
        RoutePreview& preview = f.preview();
        preview.clientType = 1;
        preview.remoteClient->url = silent.address() + "/route";
        preview.remoteClient->timeoutSeconds = 300;
        preview.allowHost(RoutePreview::HostOf(preview.remoteClient->url));
        preview.findPath();
        for (int i = 0; i < 500 && silent.requests().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (silent.requests().size() != 1 ||
            preview.remoteState() != RoutePreview::RemoteState::Running) {
            std::exit(2);
        }
        GlobalContext::Instance().SetEditorState(f.project);
        f.project = nullptr;
        const auto start = std::chrono::steady_clock::now();
        ShutDownEditor();
        // Far below the request's time-out.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) std::exit(3);
        if (GlobalContext::Instance().GetEditorState() != nullptr) std::exit(4);
        std::exit(0); // static objects go now, with nothing left running
    };
    for (int run = 0; run < 3; ++run) {
        EXPECT_EXIT(quitWhileWaiting(), testing::ExitedWithCode(0), "") << "run " << run;
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
