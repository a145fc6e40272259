/*
 * Finds routes between two placed points inside one area. Each placement goes through place(),
 * which collects candidate edges and sorts them nearest first. findPaths() then pairs every start
 * candidate with every end candidate, joins them directly or through searchBetweenEdges(), and
 * sorts the paths by length; only the shortest has its points adjusted. The connection type
 * chooses both the edge filter and the search cache, and the caches are emptied once the site's
 * generation has moved on. Until both points are placed there are no pairs to try, and the search
 * returns PathNotFound.
 */
#include "Tarn/Route/RouteService.h"

#include "Tarn/Core/Logger.h"

#include <algorithm>
#include <cmath>

namespace RouteLib {

using Router::Area;
using Router::EdgeCandidate;
using Router::kUnreached;
using Router::Node;
using Router::Point3;

RouteService::RouteService() { mCacheGeneration = site.generation(); }

RouteService::~RouteService() = default;

Area* RouteService::getArea(const std::string& name, bool create) {
    if (Area* area = site.findArea(name)) return area;
    if (!create) return nullptr;
    // The site's map owns the new area; callers only borrow the pointer.
    auto& slot = site.areas[name];
    slot = std::make_unique<Area>(name);
    return slot.get();
}

void RouteService::setConnectionType(std::int32_t type) {
    // At most one of the four flags is true afterwards, so passes() can test them one by one. Type
    // 2, for instance, sets only elevatorOnly and uses cache 2.
    anyConnection = type == 0;
    escalatorOnly = type == 1;
    elevatorOnly = type == 2;
    stairOnly = type == 3;
    // Results are only right for the filter they were made with: one cache per type. A type
    // outside the table refuses nothing, like "any".
    cacheIndex = type >= 0 && type <= 3 ? type : 0;
}

// Each restricted mode refuses the two kinds that belong to the other modes: stairs keep 7,
// elevators keep 6, escalators keep 5. With type 3 an edge of kind 7 passes while 5 and 6 are
// refused. Link types outside 5 to 7 pass in every mode, and an edge without a target passes in
// none.
bool RouteService::passes(const RouteEdge<Node*>& edge) const {
    if (!edge.target) return false;
    if (anyConnection || edge.linkType == 0) return true;
    const int kind = edge.linkType;
    if (stairOnly && (kind == 5 || kind == 6)) return false;
    if (elevatorOnly && (kind == 5 || kind == 7)) return false;
    if (escalatorOnly && (kind == 6 || kind == 7)) return false;
    return true;
}

Router::Filter RouteService::connectionFilter() const {
    // The filter holds this service by pointer and reads its flags at each call, so it must not
    // outlive the service, and the connection type must stay the same during a search.
    return [this](const RouteEdge<Node*>& edge) { return passes(edge); };
}

void RouteService::rebuild() {
    site.rebuild();
    dropStaleCaches();
}

void RouteService::dropStaleCaches() {
    if (mCacheGeneration == site.generation()) return;
    // All four maps go together, because their results were made on the same graphs whatever the
    // filter was. Their keys are node addresses, which mean nothing once the nodes are replaced.
    for (auto& cache : searchCaches) cache.clear();
    mCacheGeneration = site.generation();
}

Router::Result RouteService::areaSearch(const Router::Graph& graph, Node* source,
                                        const Router::Filter& filter) {
    Router::Search search(&graph);
    // The site may have been rebuilt without going through rebuild(), so the generation is checked
    // before any cached result is used. The cache key is the source node alone, not the graph, so
    // a node must always be searched in the same graph.
    dropStaleCaches();
    return CachedSearch(search, useCaches, searchCaches[std::size_t(cacheIndex)], source, filter);
}

ErrorCode RouteService::setStartPoint(Point3 p, const std::string& areaName) {
    return place(p, areaName, true);
}

ErrorCode RouteService::setEndPoint(Point3 p, const std::string& areaName) {
    return place(p, areaName, false);
}

// Area, point, candidates and old paths are overwritten before anything can fail, so a failed
// placement leaves no candidates from an earlier one. Candidates are gathered first, then filtered
// by region and line of sight, then sorted. The filters run after the not-found checks, so Success
// can come with an empty list, for which findPaths() reports PathNotFound.
ErrorCode RouteService::place(Point3 p, const std::string& areaName, bool atStart) {
    const ErrorCode notFound = atStart ? ErrorCode::StartEdgeNotFound : ErrorCode::EndEdgeNotFound;
    Area* area = site.findArea(areaName);
    (atStart ? startArea : endArea) = area;
    (atStart ? startPoint : endPoint) = p;
    std::vector<EdgeCandidate>& candidates = atStart ? startCandidates : endCandidates;
    candidates.clear();
    paths.clear();
    if (!area) {
        Tarn::Logger::Instance().Log(Tarn::LogLevel::Warning,
                                     "RouteLib::RouteService::place() -> area not found : {}",
                                     areaName);
        return notFound;
    }
    const Router::PathConfig& config = area->pathConfig;
    const char* label = atStart ? "Start Pos : " : "End Pos : ";
    if (atStart ? config.searchAroundStart : config.searchAroundEnd) {
        // The radius search below is the fallback: it runs when the four-direction search is off
        // or has found nothing.
        if (config.use4DirectionSearch) {
            candidates = Router::EdgesInFourDirections(*area, p, config.pathSearchRadius);
        }
        if (candidates.empty())
            candidates = Router::EdgesInRadius(*area, p, config.pathSearchRadius);
        if (candidates.empty()) {
            Tarn::Logger::Instance().Log(
                    Tarn::LogLevel::Debug, "{}{}\nNo edges found in radius : {}", label,
                    Router::FormatPosition(p.x, p.y, p.z), config.pathSearchRadius);
            return notFound;
        }
    } else {
        // With the search around the point off, only the single nearest edge is considered and
        // pathSearchRadius plays no part.
        EdgeCandidate nearest = Router::NearestEdge(*area, p);
        if (!nearest.edge) {
            Tarn::Logger::Instance().Log(Tarn::LogLevel::Debug,
                                         "{}{}\nNo edges found witn searchAround off", label,
                                         Router::FormatPosition(p.x, p.y, p.z));
            return notFound;
        }
        candidates.push_back(std::move(nearest));
    }
    // The point on the edge must lie in exactly the same set of regions as the free point. For a
    // point in region A alone, an edge point in both A and B is dropped. A point outside every
    // region skips this check.
    if (config.checkRegion && !area->regions.empty()) {
        const auto around = Router::RegionsContaining(area->regions, p);
        if (!around.empty()) {
            std::erase_if(candidates, [&](const EdgeCandidate& c) {
                return Router::RegionsContaining(area->regions, c.edgePoint) != around;
            });
        }
    }
    if (config.checkLOS && !area->obstacles.empty()) {
        std::erase_if(candidates, [&](const EdgeCandidate& c) {
            return area->isBlocked(c.point, c.edgePoint);
        });
    }
    // The sort is stable, so candidates at equal distance keep the order in which they were found.
    std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const EdgeCandidate& a, const EdgeCandidate& b) { return a.distance < b.distance; });
    return ErrorCode::Success;
}

// A path can leave the start edge by either vertex and enter the end edge by either vertex, which
// makes four ways. One search from each vertex of the start edge gives all four distances between
// vertices; the partial lengths along the two edges are added, and the cheapest way wins.
std::pair<std::vector<Router::Step>, float>
RouteService::searchBetweenEdges(const Router::Graph& graph, const EdgeCandidate& s,
                                 const EdgeCandidate& e, const Router::Filter& filter) {
    const Router::Edge& se = *s.edge;
    const Router::Edge& ee = *e.edge;
    const Router::Result d1 = areaSearch(graph, se.snode, filter);
    const Router::Result d2 = areaSearch(graph, se.enode, filter);
    const float h = d1.distanceOf(ee.snode);
    const float o = d1.distanceOf(ee.enode);
    const float b = d2.distanceOf(ee.snode);
    const float f = d2.distanceOf(ee.enode);
    const float sum = h + o + b + f;
    // One pair at kUnreached is enough to give up, because the sum is then no longer below it. The
    // negated comparison also refuses NaN.
    if (sum < 0.0f || !(sum < kUnreached)) return {{}, kUnreached};

    // Link weights are cost preferences, read through the same factor as the area graph:
    // every direction of an edge is open, as it is in the graph.
    const float sw = Router::WeightFactor(se.weight), sw1 = Router::WeightFactor(se.weight_1);
    const float ew = Router::WeightFactor(ee.weight), ew1 = Router::WeightFactor(ee.weight_1);
    // The value t is the share of an edge counted from snode. Moving towards enode uses the factor
    // of weight, moving towards snode that of weight_1. With s.t 0.25 on a length of 8, e.t 0.5 on
    // a length of 4, factors of 1 and h 10, the first way costs 2 + 2 + 10 = 14.
    const float ways[4] = {
            e.t * e.edgeLength * ew + s.t * s.edgeLength * sw1 + h,
            (1.0f - e.t) * e.edgeLength * ew1 + s.t * s.edgeLength * sw1 + o,
            (1.0f - s.t) * s.edgeLength * sw + e.t * e.edgeLength * ew + b,
            (1.0f - s.t) * s.edgeLength * sw + (1.0f - e.t) * e.edgeLength * ew1 + f,
    };
    int best = 0;
    for (int k = 1; k < 4; ++k) {
        if (ways[k] < ways[best]) best = k;
    }
    // A way worth the largest float (or more) is no way.
    if (!(ways[best] < kUnreached)) return {{}, kUnreached};
    // The index encodes the way: 0 and 1 leave by snode, 2 and 3 by enode; even ones enter by
    // snode, odd ones by enode. Way 2 thus runs from se.enode to ee.snode and needs d2, the search
    // that began at se.enode.
    Node* leave = best < 2 ? se.snode : se.enode;
    Node* enter = best % 2 == 0 ? ee.snode : ee.enode;
    return {graph.buildPath(leave, enter, best < 2 ? d1 : d2, false), ways[best]};
}

namespace {

// A step between two areas adds nothing. Four points in areas A, A, B, B with gaps of 3, 5 and 2
// give 5.
float SumSameArea(std::vector<PathPoint>& points) {
    float distance = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].area == points[i - 1].area)
            distance += Router::Distance(points[i].pos, points[i - 1].pos);
    }
    return distance;
}

} // namespace

ErrorCode RouteService::findPaths() {
    paths.clear();
    const Router::Filter filter = connectionFilter();
    for (const EdgeCandidate& s : startCandidates) {
        if (!s.edge) continue;
        for (const EdgeCandidate& e : endCandidates) {
            if (!e.edge) continue;
            FoundPath path;
            if (s.edge == e.edge) {
                // Both on one edge: no graph search (every direction of an edge is open).
                const float k = Router::Distance(e.point, s.point);
                // The straight line is used only if no obstacle crosses it and it is at most twice
                // the search radius. With a radius of 32, points 64 apart are joined directly,
                // while points 70 apart go along the edge.
                if (startArea->crossesAnyObstacle(s.point, e.point) ||
                    k > 2.0f * startArea->pathConfig.pathSearchRadius) {
                    path.points = {{s.point, startArea, s.pointRegion},
                                   {s.edgePoint, startArea, s.edgePointRegion},
                                   {e.edgePoint, endArea, e.edgePointRegion},
                                   {e.point, endArea, e.pointRegion}};
                    path.distance = Router::Distance(e.edgePoint, s.edgePoint) +
                                    Router::Distance(s.point, s.edgePoint) +
                                    Router::Distance(e.point, e.edgePoint);
                } else {
                    // The end points are doubled so that this form has four points, like the one
                    // along the edge.
                    path.points = {{s.point, startArea, s.pointRegion},
                                   {s.point, startArea, s.pointRegion},
                                   {e.point, endArea, e.pointRegion},
                                   {e.point, endArea, e.pointRegion}};
                    path.distance = k;
                }
                paths.push_back(std::move(path));
                continue;
            }
            // Only the start area's graph is searched here; joining different areas is the work of
            // findPathsGlobal().
            auto [steps, value] = searchBetweenEdges(*startArea->route, s, e, filter);
            if (steps.empty()) continue;
            path.points.push_back({s.point, startArea, s.pointRegion});
            // A free point that practically lies on its edge would otherwise appear twice in the
            // path.
            if (s.distance > 1e-5f)
                path.points.push_back({s.edgePoint, startArea, s.edgePointRegion});
            for (const Router::Step& step : steps) {
                if (step.length < 0.0f) continue;
                path.points.push_back(
                        {step.node->pos, site.areaOf(step.node), {}, 0.0f, step.node});
            }
            if (e.distance > 1e-5f)
                path.points.push_back({e.edgePoint, endArea, e.edgePointRegion});
            path.points.push_back({e.point, endArea, e.pointRegion});
            // Paths are ranked by their geometric length, although the way within each pair was
            // chosen by weighted cost.
            path.distance = SumSameArea(path.points);
            paths.push_back(std::move(path));
        }
    }
    std::stable_sort(paths.begin(), paths.end(), [](const FoundPath& a, const FoundPath& b) {
        return a.distance < b.distance;
    });
    if (paths.empty()) {
        Tarn::Logger::Instance().Log(
                Tarn::LogLevel::Debug,
                "Start Pos : {}\nEnd Pos : {}\nCannot find route because path would be disconnected or no way to connect.",
                Router::FormatPosition(startPoint.x, startPoint.y, startPoint.z),
                Router::FormatPosition(endPoint.x, endPoint.y, endPoint.z));
        return ErrorCode::PathNotFound;
    }
    // Only points are moved here; the path keeps the distance computed before.
    postProcess(paths.front());
    return ErrorCode::Success;
}

// Moves q towards its neighbour s until it stands stepBackDist short of the obstacle crossing,
// with crossing.r read as the share of the way from s to q. For points 10 apart, r 0.6 and a step
// of 0.5, m is 6 and q ends 5.5 from s. When the crossing is no farther from s than the step, q
// lands on s.
void RouteService::pullOut(PathPoint& q, const PathPoint& s) const {
    if (!q.area || !s.area) return;
    Router::Crossing crossing;
    if (!s.area->crossesAnyObstacle(s.pos, q.pos, &crossing)) return;
    const float d = q.area->pathConfig.stepBackDist;
    const float m = crossing.r * Router::Distance(q.pos, s.pos);
    q.pos = m > d ? s.pos + (q.pos - s.pos) * (crossing.r * (m - d) / m) : s.pos;
}

void RouteService::postProcess(FoundPath& path) const {
    std::vector<PathPoint>& p = path.points;
    const std::size_t n = p.size();
    if (n < 2) return;
    if (startArea && startArea->pathConfig.startPointInObject) pullOut(p[0], p[1]);
    if (endArea && endArea->pathConfig.endPointInObject) pullOut(p[n - 1], p[n - 2]);
    // The first and last points are left to pullOut(). The loop runs forward, so a point may step
    // towards a predecessor that has already moved.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        Area* a = p[i].area;
        if (!a || !a->pathConfig.stepBackOnTransition) continue;
        const float d = a->pathConfig.stepBackDist;
        auto stepBack = [&](const Point3& towards) {
            const float o = Router::Distance(p[i].pos, towards);
            // The point ends o - d from its neighbour: 4 apart with a step of 0.5 leaves 3.5. A
            // gap no longer than the step puts it on the neighbour, which also avoids dividing by
            // zero.
            p[i].pos = o > d ? towards + (p[i].pos - towards) * ((o - d) / o) : towards;
        };
        // The last point of an area steps back to the one before it, the first point of an area
        // steps on to the one after it. A point whose neighbours are both in other areas stays
        // where it is.
        if (a != p[i + 1].area && a == p[i - 1].area) stepBack(p[i - 1].pos);
        if (a == p[i + 1].area && a != p[i - 1].area) stepBack(p[i + 1].pos);
    }
}

} // namespace RouteLib
