/*
 * Turns two endpoints into a route split by stage, using either a graph built from the document or
 * a remote service. Each refresh compares document stamps and configuration flags and marks the
 * graph dirty, and the next local findPath rebuilds it and answers at once. A remote findPath
 * first needs the host to be allowed, then startRemote hands a RemoteCall to a worker, and a later
 * refresh collects the answer. Both ways end in fillSegments. The allowed hosts are shared by all
 * previews of the process behind one lock.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"

#include <array>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>

#include "Tarn/Core/Logger.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Route/RouteLocalClient.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RouteServerHooks.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::float3;

namespace {

// Endpoints, joints and edges hold plain pointers to document objects, so they are tested here
// before they are followed.
bool IsLive(const void* object) { return object != nullptr && ReferenceInfo::IsAlive(object); }


std::string IdText(const Identifiable* object) { return EncodeBase64(object->GetUUID()); }

/// The stamps of the document types the route graph is read from, combined.
std::uint32_t GraphStamp(const Project& project) {
    // Five types with a structure and a content stamp each give ten values, folded in a fixed
    // order. A type left out of this list would not mark the graph dirty when it changes.
    const ChangeTable& changes = project.changes;
    const std::type_index types[] = {typeid(Stage), typeid(Layer), typeid(GeometryItem),
                                     typeid(GraphNodeItem), typeid(GraphEdgeItem)};
    std::uint32_t hash = 0;
    bool first = true;
    for (const std::type_index& type : types) {
        for (std::uint32_t stamp : {changes.StructureStamp(type), changes.ContentStamp(type)}) {
            hash = first ? stamp : ChangeTable::Combine(hash, stamp);
            first = false;
        }
    }
    return hash;
}

// Follows the stage pointer without a test, so the caller must have checked IsLive first. The
// stage name becomes the area, the same name rebuildGraph gives the stage's area in the graph.
Route::RoutePathPoint PointOf(const RouteEndpoint& endpoint) {
    Route::RoutePathPoint point;
    point.area = endpoint.stage->GetName();
    point.x = endpoint.position.x;
    point.y = endpoint.position.y;
    point.z = endpoint.position.z;
    return point;
}

std::mutex& HostLock() {
    static std::mutex lock;
    return lock;
}

// To be used with HostLock held, as allowHost and IsHostAllowed do. The set lives as long as the
// process and is not saved.
std::set<std::string>& AllowedHosts() {
    static std::set<std::string> hosts;
    return hosts;
}

} // namespace

/// A remote request on its worker: the copy of the client it runs with, and its answer.
struct RoutePreview::RemoteCall {
    Route::RouteRemoteClient client;
    Route::RoutePathPoint start;
    Route::RoutePathPoint end;
    // Guards done and result, which the worker writes and refresh reads. The client and the two
    // points are filled before the job is queued and then belong to the worker.
    std::mutex lock;
    bool done = false;
    Route::RouteResult result;
};

// The constructor and destructor are defined here because the header merely forward-declares the
// clients, and unique_ptr needs the complete types to delete them.
RoutePreview::RoutePreview()
    : localClient(std::make_unique<Route::RouteLocalClient>()),
      remoteClient(std::make_unique<Route::RouteRemoteClient>()) {}

RoutePreview::~RoutePreview() = default;

void RoutePreview::refresh(Project* owner) {
    // The endpoints point to stages of the previous project, so they are dropped along with its
    // graph.
    if (owner != project) {
        project = owner;
        graphDirty = true;
        localClient->clear();
        from = {};
        to = {};
    }
    // Runs before the test for a null project, so a finished call is released even when the
    // appendix has none. A call whose state has moved on from Running is not taken up.
    if (mRemoteState == RemoteState::Running && mRemote != nullptr) {
        std::unique_lock guard(mRemote->lock);
        if (mRemote->done) {
            const Route::RouteResult result = std::move(mRemote->result);
            // The mutex lives inside the call, so it must be unlocked before the reset, which may
            // destroy the call.
            guard.unlock();
            mRemote.reset();
            mRemoteState = RemoteState::Idle;
            segments.clear();
            // The endpoints may have been reset or their stages deleted while the worker ran. The
            // answer is then dropped and the segments stay empty.
            if (IsLive(from.stage) && IsLive(to.stage)) fillSegments(result);
        }
    }
    if (project == nullptr) return;

    const std::uint32_t hash = GraphStamp(*project);
    if (hash != graphHash) {
        graphHash = hash;
        graphDirty = true;
    }
    for (Stage* stage : project->stages) {
        PathFinderConfigAR* config = EffectivePathFinderConfig(stage);
        if (config == nullptr || (config->pending & PathFinderConfigAR::kPendingOptions) == 0) {
            continue;
        }
        // Clearing the bit makes one edit count once. When two stages share a configuration, the
        // second finds the bit already clear, which is fine because a single dirty flag covers the
        // whole graph.
        config->pending &= ~PathFinderConfigAR::kPendingOptions;
        config->MarkChanged();
        graphDirty = true;
    }
}

// Works in passes over all stages: areas, regions, nodes, then edges and joints. The nodes of
// every stage go in before the first joint, since a joint may lead to a stage later in the list.
// It leaves graphDirty alone; findPath clears it.
void RoutePreview::rebuildGraph() {
    if (project == nullptr) return;
    Route::RouteLocalClient& client = *localClient;
    ++graphBuilds;
    client.clear();
    for (Stage* stage : project->stages) client.selectArea(stage->GetName(), true);

    // Regions and obstacles: filled single-part shapes of the Shape layers the rules name.
    for (Stage* stage : project->stages) {
        if (!client.selectArea(stage->GetName(), true)) continue;
        PathFinderConfigAR* config = EffectivePathFinderConfig(stage);
        if (config == nullptr) continue;
        // Has to come before the selectLayer calls below, which pick out the layers these rules
        // name.
        client.setPathConfig(config->data);
        for (Layer* layer : stage->layers) {
            if (!client.selectLayer(layer->GetName()) || layer->layerType != kLayerShape) continue;
            for (Item* item : layer->items) {
                GeometryItem* geometry = item != nullptr ? item->asGeometryItem() : nullptr;
                if (geometry == nullptr || geometry->GetPlanShape() == nullptr) continue;
                const Tarn::Impl::FeatureD& shape = GeometryItem::GetShapeData(*geometry);
                if ((shape.flags & Tarn::Impl::FeatureD::KindPolygons) == 0 ||
                    !ShapeData::isSinglePart(shape)) {
                    continue;
                }
                std::vector<std::array<double, 3>> vertices;
                vertices.reserve(shape.vertices.size());
                for (const double3& v : shape.vertices) vertices.push_back({v.x, v.y, v.z});
                client.addRegion(IdText(geometry), vertices);
            }
        }
    }

    // The exact type comparison is what makes the static_cast valid; null and items of another
    // type give null.
    auto nodeOf = [](Item* item) {
        return item != nullptr && item->typeInfo() == typeid(GraphNodeItem)
                       ? static_cast<GraphNodeItem*>(item)
                       : nullptr;
    };
    for (Stage* stage : project->stages) {
        if (!client.selectArea(stage->GetName(), false)) continue;
        for (Layer* layer : stage->layers) {
            if (layer->layerType != kLayerRoute) continue;
            for (Item* item : layer->items) {
                GraphNodeItem* node = nodeOf(item);
                if (node == nullptr) continue;
                const float3 p = node->worldPositionF();
                client.addNode(IdText(node), {p.x, p.y, p.z}, node->weight, node->transitType);
            }
        }
    }

    for (Stage* stage : project->stages) {
        if (!client.selectArea(stage->GetName(), false)) continue;
        for (Layer* layer : stage->layers) {
            if (layer->layerType != kLayerRoute) continue;
            for (Item* item : layer->items) {
                if (GraphNodeItem* node = nodeOf(item)) {
                    for (const auto& [other, value] : node->joints) {
                        // The node at the other end may be deleted or have no stage, and both
                        // stages are needed below for their heights and the area name.
                        if (!IsLive(other) || node->stage() == nullptr ||
                            other->stage() == nullptr) {
                            continue;
                        }
                        const float3 a = node->worldPositionF();
                        const float3 b = other->worldPositionF();
                        const float dx = b.x - a.x;
                        // The vertical part comes from the heights of the two stages, not from the
                        // nodes' y. With dx 3, dz 0 and stage heights 0 and 4 the length is 5.
                        const float dh = other->stage()->height - node->stage()->height;
                        const float dz = b.z - a.z;
                        const float length = std::sqrt(dx * dx + dh * dh + dz * dz);
                        client.addJoint(IdText(node), IdText(other), other->stage()->GetName(),
                                        length, value, node->transitType);
                    }
                } else if (item != nullptr && item->typeInfo() == typeid(GraphEdgeItem)) {
                    auto* edge = static_cast<GraphEdgeItem*>(item);
                    if (!IsLive(edge->from) || !IsLive(edge->to)) continue;
                    // Unlike a joint, an edge is measured as the straight line between the world
                    // positions of its two nodes, y included.
                    const float3 span = edge->to->worldPositionF() - edge->from->worldPositionF();
                    const float distance = std::sqrt(dot(span, span));
                    client.addEdge(IdText(edge->from), IdText(edge->to), distance, edge->weights.x,
                                   edge->weights.y, edge->from->transitType);
                }
            }
        }
        // Done once per stage, after all its Route layers are read and while its area is still the
        // selected one.
        client.commitEdges();
    }
    client.update();
}

bool RoutePreview::findPath() {
    // Cleared before any check, so a request that fails leaves no old route on display.
    segments.clear();
    if (!IsLive(from.stage) || !IsLive(to.stage)) return false;
    if (clientType == 0) {
        // Several edits between two requests cost one rebuild, and remote requests cost none.
        if (graphDirty) {
            rebuildGraph();
            graphDirty = false;
        }
        return fillSegments(localClient->request(PointOf(from), PointOf(to)));
    }
    if (clientType != 1) return false;
    const std::string host = HostOf(remoteClient->url);
    if (host.empty()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "RoutePreview::findPath() -> not a web address : {}",
                               remoteClient->url);
        return false;
    }
    if (!IsHostAllowed(host)) {
        // The host is remembered so that allowHost can tell whether the consent it gets belongs to
        // this request.
        mPendingHost = host;
        mRemoteState = RemoteState::AwaitingConsent;
        return false;
    }
    startRemote();
    // False here means that there is no route yet; remoteState tells a running request from a
    // failed one.
    return false;
}

void RoutePreview::startRemote() {
    // A request still running is left to finish on its worker; its answer is dropped.
    auto call = std::make_shared<RemoteCall>();
    // The settings are copied so that the worker does not read remoteClient while the main thread
    // edits it.
    call->client.url = remoteClient->url;
    call->client.tolerance = remoteClient->tolerance;
    call->client.connectionType = remoteClient->connectionType;
    call->client.timeoutSeconds = remoteClient->timeoutSeconds;
    call->client.connectTimeoutSeconds = remoteClient->connectTimeoutSeconds;
    RouteServerHooks& server = RouteServerHooks::Get();
    call->client.transport = server.transport;
    call->start = PointOf(from);
    call->end = PointOf(to);
    mRemote = call;
    mRemoteState = RemoteState::Running;
    mPendingHost.clear();
    // The lambda holds its own shared pointer, so the call outlives mRemote when a newer request
    // replaces it. The request runs outside the lock, which is taken just to store the answer, so
    // refresh does not wait on the network.
    const bool queued = server.runInBackground([call] {
        Route::RouteResult result = call->client.request(call->start, call->end);
        std::lock_guard guard(call->lock);
        call->result = std::move(result);
        call->done = true;
    });
    if (!queued) { // the program is ending, or there are no workers
        mRemote.reset();
        mRemoteState = RemoteState::Idle;
    }
}

void RoutePreview::allowHost(const std::string& host) {
    {
        std::lock_guard guard(HostLock());
        AllowedHosts().insert(host);
    }
    // The address or the endpoints may have changed while the question was open. The waiting
    // request is sent if the address still names the host that was asked about and both stages are
    // alive, as PointOf requires. The host stays allowed either way.
    if (mRemoteState == RemoteState::AwaitingConsent && host == mPendingHost &&
        HostOf(remoteClient->url) == host && IsLive(from.stage) && IsLive(to.stage)) {
        startRemote();
    }
}

void RoutePreview::refuseHost() {
    // A late refusal must not disturb a request that is already running.
    if (mRemoteState != RemoteState::AwaitingConsent) return;
    mRemoteState = RemoteState::Idle;
    mPendingHost.clear();
}

bool RoutePreview::IsHostAllowed(const std::string& host) {
    std::lock_guard guard(HostLock());
    return AllowedHosts().count(host) != 0;
}

// Lowercases first, so hosts compare equal whatever their spelling. The port is kept and is
// therefore part of what the user allows: after the scheme, "me@Maps:81/a" gives "maps:81".
std::string RoutePreview::HostOf(const std::string& url) {
    std::string lower;
    for (char c : url)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    std::size_t begin = std::string::npos;
    for (const char* scheme : {"http://", "https://"}) {
        // rfind from position 0 tests for a prefix. The two schemes exclude each other, because
        // the fifth character is ':' in one and 's' in the other.
        if (lower.rfind(scheme, 0) == 0) begin = std::string(scheme).size();
    }
    if (begin == std::string::npos) return {};
    std::size_t end = lower.find_first_of("/?#", begin);
    std::string authority = lower.substr(begin, end == std::string::npos ? end : end - begin);
    // Cuts at the last '@', so user information in front of the host is not taken for the host.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    return authority;
}

// Starts a new segment whenever the area changes, so areas A, A, B, A give three segments and the
// return to A is not merged with the first. Appends to segments, which both callers have cleared.
bool RoutePreview::fillSegments(const Route::RouteResult& result) {
    if (!result.ok || result.path.empty()) return false;
    std::string area;
    // Needed because a first point with an empty area would equal the initial area, and
    // segments.back() would then be called on an empty list.
    bool first = true;
    for (const Route::RoutePathPoint& point : result.path) {
        if (first || point.area != area) {
            first = false;
            area = point.area;
            RouteSegment segment;
            for (Stage* stage : project != nullptr ? project->stages : std::vector<Stage*>{}) {
                // Areas are matched by name, so the first stage wins when two share one. Without a
                // match the stage stays null and the points keep their own y.
                if (stage->GetName() == area) {
                    segment.stage = stage;
                    break;
                }
            }
            segments.push_back(std::move(segment));
        }
        RouteSegment& segment = segments.back();
        const double y = segment.stage != nullptr ? segment.stage->elevation : point.y;
        segment.points.push_back({point.x, y, point.z});
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
