// The route preview's remote client as the editor runs it: start-up's route service calls (the
// editor's HTTP client on the process-wide request pool) against a route service on the loopback
// interface, the frames going on while it is slow, and the editor's end stopping a request that
// waits.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Http/FakeServer.h"
#include "Studio/IntegrationUI/ARModel/FakeRouteServer.h"
#include "Studio/IntegrationUI/ARModel/TwoFloorRouteProject.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Route/RouteLocalClient.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using Http::Testing::FakeServer;
using Testing::RouteServerScope;
using Testing::ExpectTheUpstairsRoute;
using Testing::RunFramesUntilIdle;
using Testing::TwoFloorProject;

TEST(RoutePreviewOverHttp, TheFirstRequestWaitsForTheHostThenTheReplyBecomesTheRoute) {
    RouteServerScope scope;
    ConnectRouteServer();
    TwoFloorProject f;
    RoutePreview& preview = f.preview();
    FakeServer server(
            [&](const std::string&) { return FakeServer::Reply(200, Testing::kUpstairsReply); });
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
    EXPECT_EQ(Http::Testing::RequestBody(server.requests()[0]), Testing::kStairsOnlyRequestBody);
    ExpectTheUpstairsRoute(f);

    // The host stays allowed: the next request goes out at once.
    EXPECT_FALSE(preview.findPath());
    EXPECT_EQ(preview.remoteState(), RoutePreview::RemoteState::Running);
    ASSERT_TRUE(RunFramesUntilIdle(preview, f.project, 10.0, &longest));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(RoutePreviewOverHttp, AServiceThatNeverAnswersTimesOutWhileFramesGoOn) {
    RouteServerScope scope;
    ConnectRouteServer();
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

// Quitting while a remote route request waits on a service that never answers: the editor's
// shutdown stops the request at once, its worker ends before the project and the program's
// static objects go, and the program exits cleanly. Run in a child process of its own, as the
// stop ends the process-wide request pool.
TEST(RoutePreviewOverHttpDeathTest, QuittingWhileARequestWaitsStopsItAndExitsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quitWhileWaiting = [] {
        ConnectRouteServer();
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
