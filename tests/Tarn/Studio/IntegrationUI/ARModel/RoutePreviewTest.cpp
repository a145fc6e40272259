// The route preview over a two-floor project: the local graph built from the stages' route layers
// (stairs and an elevator between the floors), its lazy rebuilds, and the remote client run off
// the frame through the route service calls start-up hands in (here a fake of them).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Studio/IntegrationUI/ARModel/FakeRouteServer.h"
#include "Studio/IntegrationUI/ARModel/TwoFloorRouteProject.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/FreshFolder.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Route/RouteLocalClient.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Route/RouteService.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RouteServerHooks.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Testing::ExpectTheUpstairsRoute;
using Testing::FakeRouteServer;
using Testing::RouteServerScope;
using Testing::RunCommand;
using Testing::RunFramesUntilIdle;
using Testing::TwoFloorProject;

// Exercises the route preview from endpoint to finished segments, first with the local graph and
// then with the remote service. Local searches answer within findPath, which builds the graph when
// a refresh has found a change. Remote searches return false at first: the host must be allowed, a
// worker posts the request, and a later refresh takes up the reply. Tests of the remote side
// therefore run frames until the state is Idle before they look at the segments.
TEST(RoutePreviewLocal, ConnectionTypesGiveStairsOrElevatorWithEachStagesElevation) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    struct Case {
        int type;
        bool found;
        double crossingX; // where the route leaves the first floor
    } cases[] = {{0, true, 0.0}, {2, true, 20.0}, {3, true, 0.0}, {1, false, 0.0}};
    // From x 9 to x 1 the stairs at x 0 cost about 9 + 1 along the corridors and the elevator at x
    // 20 about 11 + 19, so type 0, which finds a route by either, leaves at x 0. Type 2 takes the
    // elevator and type 3 the stairs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        preview.localClient->setConnectionType(c.type);
        ASSERT_EQ(preview.findPath(), c.found);
        if (!c.found) {
            // Type 1 comes last, after a case that found a route, so this also shows that a failed
            // search clears the earlier segments.
            EXPECT_TRUE(preview.segments.empty());
            continue;
        }
        ASSERT_EQ(preview.segments.size(), 2u);
        for (int level = 0; level < 2; ++level) {
            const RouteSegment& segment = preview.segments[level];
            EXPECT_EQ(segment.stage, f.floors[level]);
            ASSERT_GE(segment.points.size(), 2u);
            for (const double3& point : segment.points) {
                // The upstairs endpoint was given with y 0, yet its segment must lie at 4.5: the
                // height comes from the stage and not from the endpoint.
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
    // Refreshing marks and findPath builds, so the second search reuses the first one's graph.
    EXPECT_EQ(preview.graphBuilds, 1u);
    preview.refresh(f.project); // nothing changed
    ASSERT_TRUE(preview.findPath());
    EXPECT_EQ(preview.graphBuilds, 1u);

    // The upper stairs move 30 along x through the editor's move command: the stairs are now
    // farther than the elevator, so the new graph takes the elevator.
    RunCommand<CommandPlanObjectTranslate>(f.upperStairs->GetPlanNode(), double3(30.0, 0.0, 0.0));
    // Two refreshes and two searches after a single change must still add just one build, taking
    // the count from 1 to 2.
    preview.refresh(f.project);
    preview.refresh(f.project);
    ASSERT_TRUE(preview.findPath());
    ASSERT_TRUE(preview.findPath());
    EXPECT_EQ(preview.graphBuilds, 2u);
    // By the stairs the corridors now cost 9 to x 0 and 20 from x 30 back to mid at x 10; by the
    // elevator they cost 11 and 10.
    EXPECT_NEAR(preview.segments[0].points.back().x, 20.0, 1e-4);

    // An edit of the global path-finder configuration in its inspector marks the graph too.
    PathFinderConfigAR* config = f.appendix->pathFinderConfig;
    ASSERT_NE(config, nullptr);
    // Sets the pending bit directly; refresh must consume it, or each later frame would mark the
    // graph again.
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
    // The fixture enters its joints with the value 1, so 4.5 shows that the length is worked out
    // from the node positions and the floors' elevations.
    for (const auto& joint : joints) EXPECT_FLOAT_EQ(joint.length, 4.5f);

    // A deleted stage ends the preview of routes that touch it.
    f.project->stages.pop_back();
    // preview.to still names this stage and the test calls no refresh in between, so the next
    // search has to fail cleanly with that endpoint.
    f.project->DestroyObject(f.floors[1]);
    EXPECT_FALSE(preview.findPath());
    EXPECT_TRUE(preview.segments.empty());
    // So does an unknown client type.
    preview.to = {double3(12.0, 0.0, 0.0), f.floors[0]};
    // Both endpoints are on the first floor again, which leaves the client type as the reason for
    // the failure.
    preview.clientType = 7;
    EXPECT_FALSE(preview.findPath());
}

TEST(RoutePreviewLocal, AProjectFileGivesItsRouteLayerAsTheGraph) {
    // A loop W (3, -4) - NW (3, -7) - NE (6, -7) - E (6, -4) with no way straight across.
    Provider provider;
    Testing::ProjectPtr file = Testing::ReadProjectText(
            Testing::ReadBytes(std::string(TESSARY_TEST_DATA_DIR) + "/Studio/RouteLoop.tsproj"),
            provider);
    ASSERT_NE(file, nullptr);
    Project* project = file.get();
    RegisterARModel();
    AppendixARProject::GiveDefault(project);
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
        // The loop's lower nodes are at z -4 and its upper ones at z -7, so this keeps the two far
        // corners and drops the points near the ends.
        if (point.z < -6.9) corners.push_back(point);
    }
    ASSERT_EQ(corners.size(), 2u);
    // The order matters too: the route runs from W to E, so NW at x 3 comes before NE at x 6.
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
    // A graph built for the old project must not serve the next one.
    EXPECT_TRUE(preview.graphDirty);
    EXPECT_FALSE(preview.findPath());
}

// --- the remote route service ---------------------------------------------------------------

TEST(RoutePreviewRemote, TheFirstRequestWaitsForTheHostThenTheReplyBecomesTheRoute) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    // Declared after f and so destroyed first: its destructor joins the workers while the preview
    // still exists.
    FakeRouteServer server;
    server.reply = {true, 200, Testing::kUpstairsReply};
    preview.clientType = 1;
    preview.remoteClient->url = "http://127.0.0.1:8123/route";
    preview.remoteClient->tolerance = 0.5;
    preview.remoteClient->timeoutSeconds = 7;
    preview.localClient->setConnectionType(3);
    preview.remoteClient->setConnectionType(3);

    // The address came with the project: nothing is sent before the user allows its host.
    EXPECT_FALSE(preview.findPath());
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::AwaitingConsent);
    EXPECT_EQ(preview.pendingHost(), "127.0.0.1:8123");
    EXPECT_TRUE(server.taken().empty());
    // No worker was started either, so the consent check comes before the job is handed over.
    EXPECT_TRUE(server.workers.empty());

    // No second findPath follows: allowing the host is enough for the waiting request to go out,
    // as the single post below shows.
    preview.allowHost(preview.pendingHost());
    double longest = 0.0;
    ASSERT_TRUE(RunFramesUntilIdle(preview, f.project, 10.0, &longest));
    const std::vector<Route::RoutePost> posts = server.taken();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url, "http://127.0.0.1:8123/route");
    // Compared as text, so key order and number format count. The end keeps the y of 0.0 it was
    // given, although F2 lies at 4.5.
    EXPECT_EQ(posts[0].body, Testing::kStairsOnlyRequestBody);
    EXPECT_EQ(posts[0].timeoutSeconds, 7);
    ExpectTheUpstairsRoute(f);

    // The host stays allowed: the next request goes out at once.
    EXPECT_FALSE(preview.findPath());
    // The worker may have answered already, but the state stays Running until a refresh takes the
    // reply up, so this check does not depend on timing.
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::Running);
    ASSERT_TRUE(RunFramesUntilIdle(preview, f.project, 10.0, &longest));
    EXPECT_EQ(server.taken().size(), 2u);
}

TEST(RoutePreviewRemote, FramesGoOnWhileTheServiceWaitsAndAFailedReplyLeavesNoRoute) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    FakeRouteServer server;
    server.hold = true;
    // The first field is true, as in the successful reply, so the request did get an answer; the
    // status 503 and a body that is no route make it a failure.
    server.reply = {true, 503, "busy"};
    preview.clientType = 1;
    preview.remoteClient->url = "https://route.example/api";
    preview.allowHost(RoutePreview::HostOf(preview.remoteClient->url));
    // Empties the log so that the search below sees lines from this request.
    Testing::TakeLogLines();

    EXPECT_FALSE(preview.findPath());
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::Running);
    // The worker is held until release() further down, so a refresh that waited for the reply
    // would hang here.
    for (int frame = 0; frame < 5; ++frame) preview.refresh(f.project);
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::Running);
    EXPECT_TRUE(preview.segments.empty());

    server.release();
    double longest = 0.0;
    ASSERT_TRUE(RunFramesUntilIdle(preview, f.project, 10.0, &longest));
    EXPECT_TRUE(preview.segments.empty());
    EXPECT_TRUE(Testing::AnyLineContains(
            Testing::TakeLogLines(),
            "RouteRemoteClient::request() -> invalid response, url : https://route.example/api, "
            "status_code : 503"));
}

TEST(RoutePreviewRemote, WithoutWorkersARequestEndsAtOnceAndSendsNothing) {
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    RouteServerScope scope;
    // Atomic because the transport is meant to be called from a worker thread.
    std::atomic<int> sent{0};
    RouteServerHooks& hooks = RouteServerHooks::Get();
    hooks.transport = [&](const Route::RoutePost&) {
        ++sent;
        return Route::RouteReply{};
    };
    hooks.runInBackground = [](std::function<void()>) { return false; }; // the program is ending
    preview.clientType = 1;
    preview.remoteClient->url = "http://127.0.0.1:8123/route";
    // With the host allowed, missing consent cannot be what stops the request.
    preview.allowHost(RoutePreview::HostOf(preview.remoteClient->url));
    EXPECT_FALSE(preview.findPath());
    // The refused job will never deliver a reply, so a state left at Running would never end.
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::Idle);
    EXPECT_TRUE(preview.segments.empty());
    EXPECT_EQ(sent.load(), 0);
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
    // The second case shows the scheme matched without regard to case, the user part, path and
    // query dropped, and the host put in lower case. A port stays, and other schemes or none give
    // an empty host.
    for (const Case& c : cases) EXPECT_EQ(RoutePreview::HostOf(c.url), c.host) << c.url;

    TwoFloorProject f;
    f.preview().clientType = 1;
    f.preview().remoteClient->url = "file:///etc/passwd";
    EXPECT_FALSE(f.preview().findPath());
    // Idle and not AwaitingConsent: without a host there is nothing the user could allow.
    EXPECT_EQ(f.preview().remoteState(), RoutePreview::RemoteState::Idle);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
