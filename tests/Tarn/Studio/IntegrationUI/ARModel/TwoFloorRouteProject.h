#pragma once

// The route preview's two-floor project, shared by the AR library's tests (the preview with its
// route service handed in as a fake) and the editor's (the preview over the editor's HTTP client
// to a route service on the loopback interface).

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/**
 * Two floors 4.5 apart, each a Route layer with a corridor st (x 0) - mid (x 10) - el (x 20):
 * stairs join the st nodes (transit 7), an elevator the el nodes (transit 6). The route asked
 * for goes from (9, 0, 1) upstairs to (1, 0, 1).
 */
struct TwoFloorProject : CommandFixture {
    TwoFloorProject() {
        RegisterARModel();
        AppendixARProject::GiveDefault(project);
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
        preview().from = {filament::math::double3(9.0, 0.0, 1.0), floors[0]};
        preview().to = {filament::math::double3(1.0, 0.0, 1.0), floors[1]};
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

/// A route service's reply for the project's request: up the stairs (x 0) from F1 to F2.
inline constexpr const char* kUpstairsReply =
        R"({"paths":[{"area":"F1","v":[9,0,1]},{"area":"F1","v":[0,0,0]},)"
        R"({"area":"F2","v":[0,4.5,0]},{"area":"F2","v":[1,4.5,1]}],"distance":12})";
/// The request the project's endpoints give with the stairs only (connection type 3) and a
/// tolerance of 0.5.
inline constexpr const char* kStairsOnlyRequestBody =
        R"({"connectionType":3,"end":[1.0,0.0,1.0,"F2"],"start":[9.0,0.0,1.0,"F1"],)"
        R"("tolerance":0.5})";

/// The preview shows `kUpstairsReply`: one segment per floor, the upper one at its elevation.
inline void ExpectTheUpstairsRoute(TwoFloorProject& f) {
    const RoutePreview& preview = f.preview();
    ASSERT_EQ(preview.segments.size(), 2u);
    EXPECT_EQ(preview.segments[0].stage, f.floors[0]);
    EXPECT_EQ(preview.segments[1].stage, f.floors[1]);
    EXPECT_EQ(preview.segments[1].points.size(), 2u);
    EXPECT_DOUBLE_EQ(preview.segments[1].points[0].y, 4.5);
}

/// Calls refresh once per "frame" until the remote request is taken up; the longest single
/// frame, in milliseconds, goes to `longestFrame`.
inline bool RunFramesUntilIdle(RoutePreview& preview, Project* project, double seconds,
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

} // namespace Tarn::Studio::IntegrationUI::Testing
