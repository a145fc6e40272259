/*
 * Builds the JSON post for a pair of points, hands it to the transport and turns the reply into a
 * RouteResult. request() checks the address and the transport, then chains requestBody(), post()
 * and answer(). A refused request also ends in answer(), with an empty reply, so it is logged and
 * fails the same way as a bad status.
 */
#include "Tarn/Route/RouteRemoteClient.h"

#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace Tarn::Route {

namespace {

nlohmann::json PointJson(const RoutePathPoint& p) {
    // The height p.y is not sent: the second number is a fixed 0.0. The heights in the reply are
    // read back in answer().
    return nlohmann::json::array({p.x, 0.0, p.z, p.area});
}

} // namespace

bool RouteRemoteClient::IsWebAddress(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        const std::string p(prefix);
        if (url.size() < p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

std::string RouteRemoteClient::requestBody(const RoutePathPoint& start,
                                           const RoutePathPoint& end) const {
    nlohmann::json body = nlohmann::json::object();
    body["connectionType"] = connectionType;
    body["end"] = PointJson(end);
    body["start"] = PointJson(start);
    body["tolerance"] = tolerance;
    return body.dump();
}

RoutePost RouteRemoteClient::post(const RoutePathPoint& start, const RoutePathPoint& end) const {
    RoutePost post;
    post.url = url;
    post.body = requestBody(start, end);
    post.timeoutSeconds = timeoutSeconds;
    post.connectTimeoutSeconds = connectTimeoutSeconds;
    return post;
}

RouteResult RouteRemoteClient::request(const RoutePathPoint& start, const RoutePathPoint& end) {
    // The address comes from the project file: only web addresses are posted to.
    if (!IsWebAddress(url) || !transport) return answer({});
    return answer(transport(post(start, end)));
}

RouteResult RouteRemoteClient::answer(const RouteReply& reply) const {
    auto fail = [&]() {
        Logger::Instance().Log(
                LogLevel::Warning,
                "RouteRemoteClient::request() -> invalid response, url : {}, status_code : {}", url,
                reply.status);
        return RouteResult{};
    };
    // A 204 with an empty body passes this test, but the parse below throws on it and it fails
    // there.
    if (!reply.transferred || reply.status < 200 || reply.status > 299) return fail();
    try {
        const nlohmann::json value = nlohmann::json::parse(reply.body);
        if (!value.is_object() || !value.contains("paths") || !value.contains("distance")) {
            return {};
        }
        RouteResult result;
        // at() and get() throw on a missing member, a short "v" or a wrong type, so one bad
        // element discards the whole route. An empty array still gives an ok result without
        // points.
        for (const auto& element : value.at("paths")) {
            const auto& v = element.at("v");
            RoutePathPoint point;
            point.area = element.at("area").get<std::string>();
            point.x = v.at(0).get<double>();
            point.y = v.at(1).get<double>();
            point.z = v.at(2).get<double>();
            result.path.push_back(std::move(point));
        }
        result.distance = value.at("distance").get<double>();
        result.ok = true;
        return result;
    } catch (const std::exception&) {
        return fail();
    }
}

} // namespace Tarn::Route
