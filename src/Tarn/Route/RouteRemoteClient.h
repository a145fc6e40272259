#pragma once

#include "Tarn/Route/RouteClient.h"

#include <cstddef>
#include <functional>
#include <string>

namespace Tarn::Route {

/// One request to a remote path-finding service: the JSON body posted to the address, with the
/// time limits of the transfer.
struct RoutePost {
    std::string url;
    std::string body;
    long timeoutSeconds = 30; ///< whole transfer
    long connectTimeoutSeconds = 10;
    std::size_t maxReplyBytes = std::size_t(4) << 20; ///< a longer reply is no route
};

/// What came back: whether the transfer finished, the HTTP status (0 when there was none) and
/// the reply's body.
struct RouteReply {
    bool transferred = false;
    long status = 0;
    std::string body;
};

/// Carries a post to the service and waits for its reply. The program hands in its HTTP client;
/// the route library itself opens no connection.
using RouteTransport = std::function<RouteReply(const RoutePost&)>;

/// Answers route requests through a remote path-finding service: posts the two points, the
/// tolerance and the connection type as one JSON object to `url` and reads the JSON reply.
/// The request blocks the calling thread until the transport returns. Only http and https
/// addresses are posted to, and only a 2xx reply is read.
class RouteRemoteClient : public RouteClient {
public:
    RouteRemoteClient() = default;
    ~RouteRemoteClient() override = default;

    /// The post through `transport`; without one every request fails.
    RouteResult request(const RoutePathPoint& start, const RoutePathPoint& end) override;

    /// The request body: {"connectionType", "end": [x, 0.0, z, area], "start": [...],
    /// "tolerance"}, compact, members in key order.
    std::string requestBody(const RoutePathPoint& start, const RoutePathPoint& end) const;
    /// The post of a request to `url`, with this client's body and time limits.
    RoutePost post(const RoutePathPoint& start, const RoutePathPoint& end) const;
    /// The route a reply carries; a failed transfer, a status other than 2xx or a body that is
    /// no route gives a failed result (logged as an invalid response of `url`).
    RouteResult answer(const RouteReply& reply) const;
    /// Whether the address is one the client posts to (http or https, in any case).
    static bool IsWebAddress(const std::string& url);

    std::string url;
    double tolerance = 0.0;
    long timeoutSeconds = 30; ///< whole transfer
    long connectTimeoutSeconds = 10;
    RouteTransport transport;
};

} // namespace Tarn::Route
