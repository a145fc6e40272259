#pragma once

#include "Tarn/Route/RouteClient.h"

#include <string>

namespace Tarn::Route {

/// Answers route requests through a remote path-finding service: posts the two points, the
/// tolerance and the connection type as one JSON object to `url` and reads the JSON reply.
/// The request blocks the calling thread until the reply arrives, the transfer fails or
/// `timeoutSeconds` pass. Only http and https addresses are used, and only a 2xx reply is read.
class RouteRemoteClient : public RouteClient {
public:
    RouteRemoteClient() = default;
    ~RouteRemoteClient() override = default;

    RouteResult request(const RoutePathPoint& start, const RoutePathPoint& end) override;

    /// The request body: {"connectionType", "end": [x, 0.0, z, area], "start": [...],
    /// "tolerance"}, compact, members in key order.
    std::string requestBody(const RoutePathPoint& start, const RoutePathPoint& end) const;

    std::string url;
    double tolerance = 0.0;
    long timeoutSeconds = 30; ///< whole transfer
    long connectTimeoutSeconds = 10;
};

} // namespace Tarn::Route
